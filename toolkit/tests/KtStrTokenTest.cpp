// Tests of the KtStr token readers that take values off the front of an entry's text.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStr.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using testsupport::str;

std::string newestMessage(const KtMessageList& list) {
    return list.first() ? str(list.first()->text()) : std::string("<none>");
}

// Default-list readers leave their messages there; every test starts and ends with it empty.
class TokenReaders : public testing::Test {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

// One row serves both readLong and readInt. The value is what readLong stores, which is 0 for a
// failing row, and rest is the text that must remain at the front afterwards.
struct IntCase {
    const char* input;
    bool ok;
    long value;
    const char* rest;
};

TEST_F(TokenReaders, ReadLongAndInt) {
    // The number is always read in base ten, so "0x10" gives 0 and stops at the x. A sign must
    // touch its digits, which is why "- 1" fails and stays whole. Blank input fails too, but its
    // blanks are gone afterwards.
    const IntCase cases[] = {
        {"12abc", true, 12, "abc"}, {"  -7 x", true, -7, " x"}, {"+3", true, 3, ""},
        {"abc", false, 0, "abc"},   {"  ", false, 0, ""},       {"- 1", false, 0, "- 1"},
        {"0x10", true, 0, "x10"},
    };
    for (const IntCase& c : cases) {
        KtMessageList list;
        KtStr s(c.input);
        // Starting at 99 tells a stored 0 apart from a variable that was never written.
        long l = 99;
        EXPECT_EQ(s.readLong(&l, &list), c.ok) << c.input;
        EXPECT_EQ(l, c.value) << c.input; // written even on failure
        EXPECT_EQ(str(s), c.rest) << c.input;
        EXPECT_EQ(newestMessage(list), c.ok ? "<none>" : "Invalid integer value.") << c.input;

        // The same input is wrapped again because readLong has already taken its part off the
        // front of s.
        KtStr t(c.input);
        int i = 99;
        EXPECT_EQ(t.readInt(&i, &list), c.ok) << c.input;
        EXPECT_EQ(i, c.ok ? static_cast<int>(c.value) : 99) << c.input; // only on success
        EXPECT_EQ(str(t), c.rest) << c.input;
    }
    // Without a list argument the message goes to KtDefaultMessageList, which the fixture has
    // emptied.
    KtStr s("x");
    int i;
    EXPECT_FALSE(s.readInt(&i));
    EXPECT_EQ(newestMessage(KtDefaultMessageList), "Invalid integer value.");
}

TEST_F(TokenReaders, ReadUnsignedTakesAnyBase) {
    // The prefix picks the base: 0x1F is 16 + 15 = 31, 017 is octal 8 + 7 = 15, and 10 without a
    // prefix is decimal. Reading stops at the first character that is no digit of that base.
    const struct {
        const char* input;
        unsigned long value;
        const char* rest;
    } cases[] = {{" 0x1F,", 31, ","}, {"017", 15, ""}, {"10 20", 10, " 20"}};
    for (const auto& c : cases) {
        KtStr s(c.input);
        unsigned long v = 0;
        EXPECT_TRUE(s.readUnsigned(&v)) << c.input;
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(str(s), c.rest);
    }
    // This has to come before the failing read below, which puts a message into the same default
    // list.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());

    KtStr bad("z");
    unsigned long v = 5;
    EXPECT_FALSE(bad.readUnsigned(&v));
    EXPECT_EQ(v, 0u); // written even on failure
    EXPECT_EQ(newestMessage(KtDefaultMessageList), "Invalid integer value.");

    // With a list argument a failed read leaves the target alone, for int and unsigned long alike,
    // so both keep their 5. The call above, without a list, stored 0 instead.
    KtMessageList list;
    int i = 5;
    unsigned long u = 5;
    KtStr again("z");
    EXPECT_FALSE(again.readUnsigned(&i, &list));
    EXPECT_FALSE(again.readUnsigned(&u, &list));
    EXPECT_EQ(i, 5);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(newestMessage(list), "Invalid integer value.");
    KtStr good("0x20 ");
    EXPECT_TRUE(good.readUnsigned(&i, &list));
    EXPECT_EQ(i, 32);
}

TEST_F(TokenReaders, ReadBool) {
    // Leading blanks are skipped and reading stops right after the word, so " Off," leaves the
    // comma. A capital letter is accepted, and 1 counts as true while -1 is refused. A refused
    // text stays in place.
    const struct {
        const char* input;
        bool ok;
        bool value;
        const char* rest;
    } cases[] = {
        {"yes rest", true, true, " rest"}, {" Off,", true, false, ","}, {"1", true, true, ""},
        {"maybe", false, false, "maybe"},  {"", false, false, ""},      {"-1", false, false, "-1"},
    };
    for (const auto& c : cases) {
        KtMessageList list;
        KtStr s(c.input);
        // The variable starts as the opposite of the expected value, so a reader that reports
        // success without storing anything fails the check below.
        bool b = !c.value;
        EXPECT_EQ(s.readBool(&b, &list), c.ok) << c.input;
        // The stored value is compared on success only; the test makes no promise about it after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(b, c.value) << c.input;
        }
        EXPECT_EQ(str(s), c.rest) << c.input;
        EXPECT_EQ(newestMessage(list), c.ok ? "<none>" : "Invalid boolean value.") << c.input;
    }
}

TEST_F(TokenReaders, ReadDoubleAcceptsOnlyFiniteNumbers) {
    // Blank input has its own message, "No value given.", and loses its blanks. The other failures
    // keep their text: 1e999 lies beyond the range of a double, and nan and -inf are refused
    // although they are spellings that strtod accepts.
    const struct {
        const char* input;
        bool ok;
        double value;
        const char* rest;
        const char* message;
    } cases[] = {
        {" 1.5e3 x", true, 1500.0, " x", "<none>"},
        {"-0.25", true, -0.25, "", "<none>"},
        {"  ", false, 0, "", "No value given."},
        {"abc", false, 0, "abc", "Invalid floating point value."},
        {"nan", false, 0, "nan", "Invalid floating point value."},
        {"1e999", false, 0, "1e999", "Invalid floating point value."},
        {"-inf", false, 0, "-inf", "Invalid floating point value."},
    };
    for (const auto& c : cases) {
        KtMessageList list;
        KtStr s(c.input);
        double d = 0;
        EXPECT_EQ(s.readDouble(&d, true, &list), c.ok) << c.input;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value);
        }
        EXPECT_EQ(str(s), c.rest) << c.input;
        EXPECT_EQ(newestMessage(list), c.message) << c.input;

        // Passing false as the second argument keeps the result the same but suppresses the
        // message, so the list must stay empty even for the failing rows.
        KtMessageList quiet;
        KtStr t(c.input);
        EXPECT_EQ(t.readDouble(&d, false, &quiet), c.ok);
        EXPECT_FALSE(quiet.hasMessages()) << c.input;

        // readFloat reports its failures to the list it is given, so it may use quiet only after
        // the check that quiet is empty.
        KtStr f(c.input);
        // A failed readFloat leaves its target untouched, which the 7 makes visible.
        float v = 7.0f;
        EXPECT_EQ(f.readFloat(&v, &quiet), c.ok) << c.input;
        EXPECT_FLOAT_EQ(v, c.ok ? static_cast<float>(c.value) : 7.0f) << c.input;
    }
}

TEST_F(TokenReaders, ReadIdentifier) {
    KtMessageList list;
    KtStr s("  _ab1 c");
    EXPECT_EQ(s.identifierLength(), 0); // nothing is skipped by the length query
    EXPECT_EQ(str(s.readIdentifier(&list)), "_ab1");
    EXPECT_EQ(str(s), " c");
    // The remaining text starts with a blank again, and the length query counts only from the very
    // first character.
    EXPECT_EQ(s.identifierLength(), 0);
    // Letters, digits and underscores count and the hyphen ends the identifier, so the length
    // covers the five characters of "ab9_x".
    EXPECT_EQ(KtStr("ab9_x-y").identifierLength(), 5);

    // Blank input and a wrong first character both return the null string, and only the message
    // tells them apart. A digit may occur inside an identifier but not start one.
    KtStr empty("   ");
    EXPECT_TRUE(empty.readIdentifier(&list).isNull());
    EXPECT_EQ(newestMessage(list), "Expecting identifier.");
    KtStr digit("1ab");
    EXPECT_TRUE(digit.readIdentifier(&list).isNull());
    EXPECT_EQ(newestMessage(list), "Invalid identifier.");
    EXPECT_EQ(str(digit), "1ab");
}

TEST_F(TokenReaders, ReadTokenAndUntil) {
    KtMessageList list;
    // readToken skips the leading blanks, returns "ab" and also removes the delimiter after it, so
    // the next call starts directly at "cd".
    KtStr s("  ab cd");
    KtStr token;
    EXPECT_TRUE(s.readToken(&token, " ", &list));
    EXPECT_EQ(str(token), "ab");
    EXPECT_EQ(str(s), "cd");
    EXPECT_TRUE(s.readToken(&token, " ", &list));
    EXPECT_EQ(str(token), "cd");
    // When the last token has no delimiter after it, the string becomes null and not merely empty.
    // Callers can use this to notice that the fields have run out.
    EXPECT_TRUE(s.isNull());

    KtStr blanks("   ");
    // The old content shows that a failed readToken still overwrites the token, here with an empty
    // text. The blanks in the source stay, unlike with the number readers.
    token = "x";
    EXPECT_FALSE(blanks.readToken(&token, " ", &list));
    EXPECT_EQ(str(token), "");
    EXPECT_EQ(newestMessage(list), "Expecting token.");
    EXPECT_EQ(str(blanks), "   ");

    // readUntil leaves the delimiter at the front. A second call therefore succeeds with an empty
    // result and makes no progress, so a caller has to remove the "=" itself before going on.
    KtStr key("ab=cd");
    KtStr before;
    EXPECT_TRUE(key.readUntil('=', &before));
    EXPECT_EQ(str(before), "ab");
    EXPECT_EQ(str(key), "=cd");
    EXPECT_TRUE(key.readUntil('=', &before));
    EXPECT_EQ(str(before), "");
    // With no delimiter in the text nothing is removed, not even the leading blank.
    KtStr none(" abc");
    EXPECT_FALSE(none.readUntil('=', &before));
    EXPECT_EQ(newestMessage(KtDefaultMessageList), "'=' expected.");
    EXPECT_EQ(str(none), " abc");
}

TEST_F(TokenReaders, ExpectAndQuotedStrings) {
    KtMessageList list;
    KtStr s("  ab rest");
    EXPECT_TRUE(s.expect("ab", &list));
    EXPECT_EQ(str(s), " rest");
    // The expected text must appear in the message literally. If it were used as a format string,
    // the %s would be expanded.
    EXPECT_FALSE(s.expect("%s", &list));
    EXPECT_EQ(newestMessage(list), "'%s' expected.");

    // A backslash protects a quote or another backslash. In the third row the characters between
    // the quotes are a, two backslashes, then a backslash and a quote, which read as a, one
    // backslash, one quote. When the closing quote is missing, the opening one has already been
    // removed, so "abc without an end leaves abc. When the opening quote is missing, the text is
    // unchanged.
    const struct {
        const char* input;
        bool ok;
        const char* out;
        const char* rest;
        const char* message;
    } cases[] = {
        {" \"a\\\"b\" rest", true, "a\"b", " rest", "<none>"},
        {"\"a\\\\b\"", true, "a\\b", "", "<none>"},
        {"\"a\\\\\\\"\"", true, "a\\\"", "", "<none>"},
        {"\"\"x", true, "", "x", "<none>"},
        {"x\"", false, "<unset>", "x\"", "'\"' expected."},
        {"\"abc", false, "<unset>", "abc", "No closing '\"' found."},
        {"\"ab\\\"", false, "<unset>", "ab\\\"", "No closing '\"' found."},
        {"\"ab\\", false, "<unset>", "ab\\", "No closing '\"' found."},
    };
    for (const auto& c : cases) {
        KtMessageList quoteList;
        KtStr q(c.input);
        // The marker shows that a failed read does not touch the output, in contrast to readToken.
        KtStr out("<unset>");
        EXPECT_EQ(q.readQuoted(&out, &quoteList), c.ok) << c.input;
        EXPECT_EQ(str(out), c.out) << c.input;
        EXPECT_EQ(str(q), c.rest) << c.input;
        EXPECT_EQ(newestMessage(quoteList), c.message) << c.input;
    }

    KtStr single("'it\\'s' x");
    KtStr out;
    EXPECT_TRUE(single.readSingleQuoted(&out));
    EXPECT_EQ(str(out), "it's");
    EXPECT_EQ(str(single), " x");
}

TEST_F(TokenReaders, LinesCommentsAndOptions) {
    // dropLine removes the text up to and including the line break. On a last line without a break
    // it leaves an empty text.
    KtStr two("a\nb");
    EXPECT_EQ(str(two.dropLine()), "b");
    EXPECT_EQ(str(two.dropLine()), "");

    // With skipLines false only the blanks before the first comment go and the comment itself
    // stays. With keepBreaks true an empty line stops the skipping: the fourth row loses "# c"
    // with its break, then halts at the next break and so keeps "# d". A comment that follows
    // other text on a line, as in "x # e", is left alone.
    const struct {
        const char* input;
        bool skipLines;
        bool keepBreaks;
        const char* rest;
    } comments[] = {
        {"  # c\n  # d\n  x # e", true, false, "x # e"},
        {"  # c\n  x", false, false, "# c\n  x"},
        {" \n x", false, true, "\n x"},
        {"# c\n\n# d\n y", true, true, "\n# d\n y"},
        {"  # only", true, false, ""},
    };
    for (const auto& c : comments) {
        KtStr s(c.input);
        s.skipComments(c.skipLines, c.keepBreaks);
        EXPECT_EQ(str(s), c.rest) << c.input;
    }
    KtStr oneArg("# c\n x");
    EXPECT_EQ(str(oneArg.skipComments(true)), "x");

    // A dash followed by a number is a negative value and not an option, so -5 and -1e3 are
    // refused. A dash on its own does count as an option.
    const struct {
        const char* input;
        bool option;
    } options[] = {{"-x", true},    {"-v2", true}, {"-", true}, {"-5", false},
                   {"-1e3", false}, {"x", false},  {"", false}};
    for (const auto& c : options)
        EXPECT_EQ(KtStr(c.input).isOption(), c.option) << c.input;
    EXPECT_FALSE(KtStr().isOption());
}

// readToken leaves the null string after the last token, so a value with fewer fields than a
// caller reads hands the null string to the next reader: each one fails with its message.
TEST_F(TokenReaders, ReadersOnTheNullStringFailCleanly) {
    KtMessageList list;
    KtStr fields("a");
    KtStr token;
    EXPECT_TRUE(fields.readToken(&token, " ", &list));
    ASSERT_TRUE(fields.isNull());
    EXPECT_FALSE(fields.readToken(&token, " ", &list));
    EXPECT_EQ(newestMessage(list), "Expecting token.");

    // The lambdas bring the readers to one signature, and since they capture nothing they convert
    // to plain function pointers. readIdentifier returns a string, so "not null" stands for
    // success. The local targets need no start value because only the result is passed on.
    const struct {
        const char* reader;
        bool (*read)(KtStr&, KtMessageList*);
        const char* message;
    } cases[] = {
        {"readIdentifier", [](KtStr& s, KtMessageList* m) { return !s.readIdentifier(m).isNull(); },
         "Expecting identifier."},
        {"readLong",
         [](KtStr& s, KtMessageList* m) {
             long v;
             return s.readLong(&v, m);
         },
         "Invalid integer value."},
        {"readInt",
         [](KtStr& s, KtMessageList* m) {
             int v;
             return s.readInt(&v, m);
         },
         "Invalid integer value."},
        {"readUnsigned",
         [](KtStr& s, KtMessageList* m) {
             int v;
             return s.readUnsigned(&v, m);
         },
         "Invalid integer value."},
        {"readBool",
         [](KtStr& s, KtMessageList* m) {
             bool v;
             return s.readBool(&v, m);
         },
         "Invalid boolean value."},
        {"readDouble",
         [](KtStr& s, KtMessageList* m) {
             double v;
             return s.readDouble(&v, true, m);
         },
         "No value given."},
        {"readFloat",
         [](KtStr& s, KtMessageList* m) {
             float v;
             return s.readFloat(&v, m);
         },
         "No value given."},
        {"expect", [](KtStr& s, KtMessageList* m) { return s.expect("x", m); }, "'x' expected."},
        {"readQuoted",
         [](KtStr& s, KtMessageList* m) {
             KtStr o;
             return s.readQuoted(&o, m);
         },
         "'\"' expected."},
    };
    for (const auto& c : cases) {
        KtMessageList messages;
        KtStr null;
        EXPECT_FALSE(c.read(null, &messages)) << c.reader;
        EXPECT_EQ(newestMessage(messages), c.message) << c.reader;
        EXPECT_TRUE(null.isNull()) << c.reader; // nothing removed, nothing made up
    }
    // The table sees only results and messages, so what the failing readers store is checked
    // separately here.
    KtStr null;
    long l = 5;
    EXPECT_FALSE(null.readLong(&l, &list));
    EXPECT_EQ(l, 0); // stored even on failure
    unsigned long u = 5;
    EXPECT_FALSE(null.readUnsigned(&u));
    EXPECT_EQ(u, 0u);
    KtStr out;
    EXPECT_FALSE(null.readUntil('=', &out));
    EXPECT_EQ(newestMessage(KtDefaultMessageList), "'=' expected.");
    EXPECT_EQ(null.identifierLength(), 0);
    EXPECT_TRUE(null.skipComments(true, true).isNull());
    EXPECT_EQ(str(KtStr().dropLine()), "");
}

} // namespace
