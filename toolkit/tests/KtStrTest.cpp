// Tests of the copy-on-write string and the C-string helpers.
#include "toolkit/KtStr.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::str;

// Small texts go through the string class and the C-string helpers, and the results are compared
// as std::string, by pointer where sharing of a buffer matters, or by the null state. Null and
// empty are different values throughout: the calls that consume a string, such as takeLine and
// takeToken, leave it null once nothing is left, and loops depend on that. Edits change the string
// they are called on and also return it, so tables can hold the result of an edited temporary.
// Strings that share a buffer must not see each other's edits, and several tests keep a second
// copy to check this.
TEST(KtStrTest, NullEmptyAndEquality) {
    KtStr null1, null2((const char*)nullptr), empty(""), abc("abc");
    EXPECT_TRUE(null1.isNull());
    EXPECT_TRUE(null2.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(null1 == null2);
    EXPECT_TRUE(null1 == (const char*)nullptr);
    EXPECT_FALSE(null1 == empty);
    EXPECT_TRUE(null1 != "");
    EXPECT_FALSE(empty == (const char*)nullptr);
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_TRUE(abc != KtStr("abd"));
    // The null string's text reads as empty, a held text as it is.
    EXPECT_STREQ(null1.charsOrEmpty(), "");
    EXPECT_STREQ(abc.charsOrEmpty(), "abc");
    KtStr firstTwo("abcdef", 2);
    EXPECT_EQ(str(firstTwo), "ab");
    // A null pointer gives the null string whatever length comes with it.
    EXPECT_TRUE(KtStr((const char*)nullptr, 3).isNull());
    null1 = abc;
    EXPECT_EQ(str(null1), "abc");
    abc = (const char*)nullptr;
    EXPECT_TRUE(abc.isNull());
}

TEST(KtStrTest, CopiesShareUntilChanged) {
    KtStr a("hello");
    KtStr b(a);
    // Equal pointers, not just equal text, show that copying made no second buffer. The edits
    // below must therefore detach the copy before they write.
    EXPECT_EQ(a.chars(), b.chars()); // shared record
    b.toUpper();
    EXPECT_EQ(str(a), "hello");
    EXPECT_EQ(str(b), "HELLO");
    KtStr c = a;
    c.setChar(0, 'j');
    EXPECT_EQ(str(a), "hello");
    EXPECT_EQ(str(c), "jello");
    KtStr d = a;
    d += "!";
    EXPECT_EQ(str(a), "hello");
    EXPECT_EQ(str(d), "hello!");
    auto& same = a;
    a = same; // self-assignment keeps the text
    EXPECT_EQ(str(a), "hello");
}

// The known-length forms make what KtStr(s, n) makes for texts without a zero byte, and an
// assignment leaves a string that shared the old record alone.
TEST(KtStrTest, KnownLengthFormsMatchTheScanningConstructor) {
    // The lengths 0 and -4 must still give a string that is not null; only a null text pointer
    // makes a null one, as checked after the loop.
    const struct {
        const char* text;
        int n;
    } cases[] = {
        {"abc", 3}, {"abcdef", 2},
        {"x", 0},   {"y", -4},
        {"", 0},    {"a text longer than the first buffer of a short record, to be sure", 60}};
    for (const auto& c : cases) {
        const KtStr expected(c.text, c.n);
        const KtStr made(c.text, c.n, KtStr::knownLength);
        EXPECT_FALSE(made.isNull()) << c.text;
        EXPECT_EQ(expected, made) << c.text;
        EXPECT_EQ(expected.length(), made.length()) << c.text;
        KtStr assigned("old text");
        // Shares the record of assigned, so an assign that wrote in place would change this text
        // as well.
        const KtStr sharer(assigned);
        assigned.assign(c.text, c.n, KtStr::knownLength);
        EXPECT_EQ(expected, assigned) << c.text;
        EXPECT_EQ(str(sharer), "old text");
    }
    EXPECT_TRUE(KtStr(nullptr, 0, KtStr::knownLength).isNull());
    KtStr cleared("gone");
    cleared.assign(nullptr, 3, KtStr::knownLength);
    EXPECT_TRUE(cleared.isNull());
}

TEST(KtStrTest, RightAndTailAssignmentShareTheRecord) {
    KtStr abc("abc");
    EXPECT_EQ(str(abc.right(0)), "");
    EXPECT_EQ(str(abc.right(-1)), "");
    KtStr bc = abc.right(2);
    EXPECT_EQ(str(bc), "bc");
    // The last two characters end at the same zero byte as the whole text, so the result can point
    // one character into the shared buffer instead of copying.
    EXPECT_EQ(bc.chars(), abc.chars() + 1);
    KtStr null;
    EXPECT_EQ(str(null.right(0)), "");
    EXPECT_EQ(str(null.dropLeft(0)), "");
    KtStr s("path/name");
    // "path/" is five characters, so tail points at "name" inside the buffer that s itself holds.
    // The assignment must not release or overwrite that buffer before it has used the pointer;
    // here s ends up starting at tail.
    const char* tail = s.chars() + 5;
    s = tail;
    EXPECT_EQ(str(s), "name");
    EXPECT_EQ(s.chars(), tail);
    KtStr t("xyz");
    t = t.chars() + 1; // not only a tail of the same record: still correct
    EXPECT_EQ(str(t), "yz");
}

TEST(KtStrTest, SubstringFamily) {
    KtStr abc("abc");
    // left and mid fill up with blanks to the requested length: left(5) of "abc" has two blanks at
    // its end. substring cuts at the end of the text instead, so substring(1, 10) is "bc". A count
    // of 0 in mid gives the whole text back.
    struct Case {
        KtStr got;
        const char* want;
    } cases[] = {
        {abc.left(5), "abc  "},
        {abc.left(2), "ab"},
        {abc.left(0), ""},
        {abc.mid(1, 0), "abc"},
        {abc.mid(1, 4), "bc  "},
        {abc.mid(1, 1), "b"},
        {abc.substring(1, 10), "bc"},
        {abc.substring(3, 1), ""},
        {abc.substring(0, 0), ""},
        {abc.dropLeft(1), "bc"},
        {abc.dropRight(1), "ab"},
        {abc.without(1, 1), "ac"},
        {abc.without(0, 2), "c"},
        {KtStr("ab").left(5), "ab   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(c.got), c.want);
    // None of the calls above changed the string they were made on.
    EXPECT_EQ(str(abc), "abc");
}

TEST(KtStrTest, Comparisons) {
    KtStr s("Hello");
    EXPECT_EQ(s.compareNoCase("hello"), 0);
    // The results are exactly -1, 0 or 1. A text that is a prefix of the other sorts first:
    // "Hello" comes before "HELLOx" and after "hell".
    EXPECT_EQ(s.compareNoCase("HELLOx"), -1);
    EXPECT_EQ(s.compareNoCase("hell"), 1);
    EXPECT_EQ(s.compareNoCase("hellp"), -1);
    // The count limits the comparison to four characters, so the final o of "Hello" is not looked
    // at; a count of 0 makes any two texts equal.
    EXPECT_EQ(s.compareNoCase("HELL", 4), 0);
    EXPECT_EQ(s.compareNoCase("x", 0), 0);
    EXPECT_EQ(KtStr("").compareNoCase("a"), -1);
    EXPECT_EQ(KtStr("").compareNoCase(""), 0);
    EXPECT_EQ(s.compareNoCase(""), 1);
    EXPECT_EQ(s.comparePrefixNoCase("HE"), 0);
    EXPECT_EQ(s.comparePrefix("He"), 0);
    EXPECT_NE(s.comparePrefix("he"), 0);
    EXPECT_TRUE(s.endsWith("llo"));
    // The suffix has six characters and the string five, so the length must be checked before
    // stepping back from the end.
    EXPECT_FALSE(s.endsWith("xHello"));
    EXPECT_TRUE(KtStr("a") < KtStr("b"));
    EXPECT_TRUE(KtStr("b") > "a");
    EXPECT_TRUE("a" <= KtStr("a"));
    EXPECT_TRUE(KtStr("B") < KtStr("a")); // byte order

    // Runs of digits compare as numbers: a2 comes before a10 because 2 < 10, where byte order
    // would put a10 first. Leading zeros do not count, so a01 and a1 are equal here although their
    // texts differ.
    struct Natural {
        const char* a;
        const char* b;
        int sign;
    } natural[] = {
        {"a2", "a10", -1}, {"a10", "a2", 1},  {"a10", "a10", 0},  {"b1", "a2", 1},
        {"a2b", "a2", 1},  {"a2", "a2b", -1}, {"abc", "abd", -1}, {"x1y3", "x1y20", -1},
        {"a01", "a1", 0},  {"1a", "a1", -1},
    };
    for (const Natural& n : natural) {
        int r = KtStr(n.a).compareNatural(KtStr(n.b));
        // Reduces the result to -1, 0 or 1, so that the test relies on its sign and not on its
        // size.
        EXPECT_EQ((r > 0) - (r < 0), n.sign) << n.a << " vs " << n.b;
    }
}

TEST(KtStrTest, Search) {
    KtStr s("a/b/c//");
    int i = -1;
    EXPECT_TRUE(s.find("b/", &i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(s.find("x"));
    // Occurrences count from 1. The slashes stand at 1, 3, 5 and 6, so the third is at 5 and a
    // fifth does not exist.
    EXPECT_TRUE(s.findNth('/', 3, &i));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(s.findNth('/', 5, &i));
    EXPECT_TRUE(s.findLast('c', &i));
    EXPECT_EQ(i, 4);
    // A missing character gives the largest int, not -1, so a caller must not test for a negative
    // result.
    EXPECT_EQ(s.lastIndexOf('q'), 2147483647);
    EXPECT_EQ(s.countChar('/'), 4);
    EXPECT_EQ(s.countTrailingSlashes(), 2);
    EXPECT_FALSE(s.findDigit(&i));
    EXPECT_TRUE(KtStr("ab7").findDigit(&i));
    EXPECT_EQ(i, 2);
}

TEST(KtStrTest, InPlaceEdits) {
    // remove takes a start and a count, removeRange a start and an end that is not included:
    // removeRange(2, 4) drops c and d. replaceAll goes on behind the text it put in; otherwise
    // replacing "a" by "aa" would never end. appendPadded fills or cuts to the given width, and
    // trimLeading(true) stops at a newline. escapeRegex puts no backslash before a closing brace.
    struct Case {
        KtStr got;
        const char* want;
    } cases[] = {
        {KtStr("abcdef").remove(1, 2), "adef"},
        {KtStr("abcdef").remove(0, 2), "cdef"},
        {KtStr("abcdef").removeRange(2, 4), "abef"},
        {KtStr("abcdef").removeAt(5), "abcde"},
        {KtStr("a-b-c").removeFirst("-"), "ab-c"},
        {KtStr("abcdef").replace(1, 2, "XYZW"), "aXYZWdef"},
        {KtStr("abcdef").replace(1, 4, "X"), "aXf"},
        {KtStr("one two one").replaceFirst("one", "1"), "1 two one"},
        {KtStr("one two one").replaceFirst("two", "TWO"), "one TWO one"},
        {KtStr("aaa").replaceAll("a", "aa"), "aaaaaa"},
        {KtStr("a.b.c").replaceAll(".", "::"), "a::b::c"},
        {KtStr("xyxyx").replaceAll("xy", "q"), "qqx"},
        {KtStr("abab").replaceAll("ab", "ba"), "baba"},
        {KtStr("none").replaceAll("x", "y"), "none"},
        {KtStr("ac").insert(1, "b"), "abc"},
        {KtStr("ad").insert(1, "bcX", 2), "abcd"},
        {KtStr("ac").insertChar(1, 'b'), "abc"},
        {KtStr("ab").appendChars(3, '.'), "ab..."},
        {KtStr("ab").appendChars(-1, '.'), "ab"},
        {KtStr("ab").prependChars(2, '0'), "00ab"},
        {KtStr("x").appendPadded("abc", 5), "xabc  "},
        {KtStr("x").appendPadded("abcdef", 3), "xabc"},
        {KtStr("abc").resize(1), "a"},
        {KtStr("abc").resize(5), "abc  "},
        {KtStr(" \t\n x ").trimLeading(), "x "},
        {KtStr(" \t\n x ").trimLeading(true), "\n x "},
        {KtStr(" x \r\n").trimTrailing(), " x"},
        {KtStr(" a b\tc\n").removeWhitespace(), "abc"},
        {KtStr("a.b+c$^*?(){}[]").escapeRegex(), "a\\.b\\+c\\$\\^\\*\\?\\(\\)\\{}\\[\\]"},
        {KtStr("aBc1").toUpper(), "ABC1"},
        {KtStr("AbC1").toLower(), "abc1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(c.got), c.want);
}

TEST(KtStrTest, EditsWithTextFromTheOwnBuffer) {
    KtStr s("abc");
    // The inserted text lies in the buffer being changed. Growing or shifting that buffer first
    // would lose or alter the source, so the edit has to allow for it.
    s.insert(0, s.chars());
    EXPECT_EQ(str(s), "abcabc");
    KtStr t("xy");
    t += t;
    EXPECT_EQ(str(t), "xyxy");
    KtStr u("hello");
    // Replaces the h by "ello", read from the same buffer, in front of the "ello" that remains.
    u.replace(0, 1, u.chars() + 1);
    EXPECT_EQ(str(u), "elloello");
}

TEST(KtStrTest, RemovingAPrefixFromASharedStringLeavesTheOtherAlone) {
    KtStr a("prefix-rest");
    KtStr b(a);
    b.remove(0, 7);
    EXPECT_EQ(str(b), "rest");
    EXPECT_EQ(str(a), "prefix-rest");
    // Taking a character out of the middle moves bytes, so b needs a buffer of its own by now;
    // moving them in a shared one would damage a.
    b.remove(1, 1);
    EXPECT_EQ(str(b), "rst");
    EXPECT_EQ(str(a), "prefix-rest");
}

TEST(KtStrTest, FormatIsCutAt1023Characters) {
    std::string longText(2000, 'x');
    KtStr s;
    s.format("%s", longText.c_str());
    EXPECT_EQ(s.length(), 1023);
    s.format("%d-%s", 12, "ab");
    EXPECT_EQ(str(s), "12-ab");
    s.appendFormat("[%03d]", 7);
    EXPECT_EQ(str(s), "12-ab[007]");
    s.appendFormat("%s", longText.c_str());
    // The limit holds for the piece being formatted, not for the whole string: the 10 characters
    // of "12-ab[007]" stay and 1023 are added.
    EXPECT_EQ(s.length(), 10 + 1023);
}

TEST(KtStrTest, LongRunsOfAppendsAndPrefixDrops) {
    // Built one character at a time and consumed line by line: both must stay fast and
    // correct on large texts.
    const int lines = 20000;
    KtStr text("");
    for (int i = 0; i < lines; ++i) {
        text.appendFormat("%d", i);
        text += "\n";
    }
    int n = 0;
    KtStr rest(text);
    for (;;) {
        KtStr line = rest.takeLine();
        if (rest.isNull())
            break;
        ASSERT_EQ(str(line), std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, lines);
    KtStr big("");
    for (int i = 0; i < 1000000; ++i)
        big.appendChars(1, char('a' + i % 26));
    EXPECT_EQ(big.length(), 1000000);
    EXPECT_EQ(big.chars()[999999], char('a' + 999999 % 26));
}

TEST(KtStrTest, Conversions) {
    struct BoolCase {
        const char* text;
        bool ok;
        bool value;
    } bools[] = {
        {"yes", true, true}, {"On", true, true},   {"TRUE", true, true},   {"1", true, true},
        {"no", true, false}, {"Off", true, false}, {"false", true, false}, {"0", true, false},
        {"2", false, false}, {"", false, false},   {" 1", false, false},   {"yess", false, false},
    };
    for (const BoolCase& c : bools) {
        // Starts as the opposite of the value expected on success, so a missing write shows.
        bool v = !c.value;
        bool expectedOut = c.ok ? c.value : !c.value; // untouched on failure
        EXPECT_EQ(KtStr(c.text).toBool(&v), c.ok) << c.text;
        EXPECT_EQ(v, expectedOut) << c.text;
    }
    long l = 0;
    // The trailing blank makes the call fail, yet the number read so far is stored: unlike toBool,
    // a failed toLong can change its output.
    EXPECT_FALSE(KtStr("12 ").toLong(&l));
    EXPECT_EQ(l, 12);
    EXPECT_TRUE(KtStr("-34").toLong(&l));
    EXPECT_EQ(l, -34);
    EXPECT_FALSE(KtStr("").toLong(&l));
    int i = 0;
    EXPECT_TRUE(KtStr("ff").toHexInt(&i));
    EXPECT_EQ(i, 255);
    EXPECT_FALSE(KtStr("fg").toHexInt(&i));
    EXPECT_TRUE(KtStr("42").toInt(&i));
    EXPECT_EQ(i, 42);
    double d = 0;
    // Infinity is accepted only when the second argument asks for it.
    EXPECT_FALSE(KtStr("inf").toDouble(&d));
    EXPECT_TRUE(KtStr("inf").toDouble(&d, true));
    EXPECT_TRUE(std::isinf(d));
    EXPECT_FALSE(KtStr("nan").toDouble(&d));
    EXPECT_TRUE(KtStr("2.5").toDouble(&d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(KtStr("2.5x").toDouble(&d));
    float f = 0;
    EXPECT_FALSE(KtStr("1e300").toFloat(&f)); // overflows a float
    EXPECT_TRUE(KtStr("0.25").toFloat(&f));
    EXPECT_EQ(f, 0.25f);
    int used = 0;
    EXPECT_TRUE(KtStr("123abc").readLeadingInt(&i, &used));
    EXPECT_EQ(i, 123);
    // Counts the characters that made up the number, so a caller knows where the rest, "abc",
    // begins.
    EXPECT_EQ(used, 3);
    EXPECT_FALSE(KtStr("99999999999999999999999").readLeadingInt(&i, &used));
}

TEST(KtStrTest, SplitAndTokens) {
    // The number of pieces is the number of separators plus one, so an empty text gives one empty
    // piece and "," gives two.
    struct SplitCase {
        const char* text;
        std::vector<std::string> pieces;
    } splits[] = {
        {"a,,b", {"a", "", "b"}}, {"", {""}}, {"a,", {"a", ""}}, {",", {"", ""}}, {"abc", {"abc"}},
    };
    for (const SplitCase& c : splits) {
        KtDArray<KtStr> pieces = KtStr(c.text).split(',');
        // Stops the test on a different count, since the loop below would otherwise index past the
        // expected pieces.
        ASSERT_EQ(pieces.count(), int(c.pieces.size())) << c.text;
        for (int i = 0; i < pieces.count(); ++i)
            EXPECT_EQ(str(pieces[i]), c.pieces[i]);
    }
    EXPECT_EQ(KtStr("l1\nl2").splitLines().count(), 2);

    KtStr s("  ab cd");
    // token looks without changing the string; takeToken also removes the token, the separators
    // before it and the one after it.
    EXPECT_EQ(str(s.token(" ")), "ab");
    EXPECT_EQ(str(s.takeToken(" ")), "ab");
    EXPECT_EQ(str(s), "cd");
    EXPECT_EQ(str(s.takeToken(" ")), "cd");
    // No separator followed "cd", so nothing is left and the string becomes null. In "x,y," below,
    // a comma follows the y, and what remains is empty but not null.
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.takeToken(" ").isNull());
    EXPECT_TRUE(s.token(" ").isNull());
    KtStr blanks("   ");
    EXPECT_TRUE(blanks.takeToken(" ").isNull());
    EXPECT_TRUE(blanks.isNull());
    KtStr csv("x,y,");
    EXPECT_EQ(str(csv.takeToken(",")), "x");
    EXPECT_EQ(str(csv.takeToken(",")), "y");
    EXPECT_EQ(str(csv), "");
}

TEST(KtStrTest, TakeLine) {
    KtStr s("a\nb");
    EXPECT_EQ(str(s.takeLine()), "a");
    EXPECT_EQ(str(s), "b");
    EXPECT_EQ(str(s.takeLine()), "b");
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.takeLine().isNull());
    KtStr t("\nx\n");
    // The first line is empty but present: an empty result alone does not mean the end, and the
    // caller has to look at whether the string has become null.
    EXPECT_EQ(str(t.takeLine()), "");
    EXPECT_EQ(str(t.takeLine()), "x");
    EXPECT_EQ(str(t), "");
    EXPECT_EQ(str(t.takeLine()), ""); // the last, empty line
    EXPECT_TRUE(t.isNull());
}

TEST(KtStrTest, WordWrap) {
    // A word longer than the width stays whole. The 8 passed below is the tab width: in "a\tb c"
    // the tab reaches column 8 and b makes it 9, which just fits, so the break comes before c.
    struct Case {
        const char* text;
        int width;
        const char* want;
    } cases[] = {
        {"aaa bbb ccc", 7, "aaa bbb\nccc"},
        {"aaaaaaaaaa bb", 3, "aaaaaaaaaa\nbb"},
        {"short", 70, "short"},
        {"a\n\nb", 70, "a\n\nb"},
        {"ab   cd", 3, "ab \ncd"}, // breaks at the blank that passed the width
        {"a\tb c", 9, "a\tb\nc"},
        {"", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(KtStr(c.text).wordWrap(c.width, 8)), c.want) << c.text;
}

TEST(KtStrTest, RemoveCommonIndent) {
    // The indent removed is what the lines with text have in common; empty lines between them do
    // not reduce it, and those at the start are dropped. A tab and two blanks have no common
    // beginning, so "\ta\n  b" stays as it is.
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"  a\n    b\n  c", "a\n  b\nc"},
        {"\n\n  a\n  b\n", "a\nb\n"},
        {"  a\n\n  b", "a\n\nb"},
        {"\t  a\n\t  b", "a\nb"},
        {"\ta\n  b", "\ta\n  b"},
        {"a\n  b", "a\n  b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(KtStr(c.text).removeCommonIndent()), c.want) << c.text;
}

TEST(KtStrTest, Concatenation) {
    KtStr a("ab"), null;
    EXPECT_EQ(str(a + KtStr("cd")), "abcd");
    EXPECT_EQ(str(a + "cd"), "abcd");
    EXPECT_EQ(str("x" + a), "xab");
    EXPECT_EQ(str(a + a), "abab");
    EXPECT_EQ(str(a), "ab");
}

TEST(KtStrTest, NumberedNames) {
    // A name without digits counts as number 1, so the one after "Body" is "Body2". The number is
    // written back without its leading zeros: "Body09" gives 9 and then "Body10".
    struct Case {
        const char* name;
        const char* stem;
        int number;
        const char* next;
    } cases[] = {
        {"Body", "Body", 1, "Body2"},
        {"Body2", "Body", 2, "Body3"},
        {"Body09", "Body", 9, "Body10"},
        {"Marker9", "Marker", 9, "Marker10"},
        {"7", "", 7, "8"},
    };
    for (const Case& c : cases) {
        KtStr stem;
        int number = 0;
        KtSplitTrailingNumber(KtStr(c.name), &stem, &number);
        EXPECT_EQ(str(stem), c.stem);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(str(KtNextNumberedName(KtStr(c.name))), c.next);
    }
}

TEST(KtStrTest, ReadLineHandlesLineEndsAndLongLines) {
    std::istringstream in("ab\r\n\ncd");
    KtStr line;
    std::vector<std::string> got;
    while (line.readLine(in))
        got.push_back(str(line));
    // The carriage return goes with the newline, an empty line still counts as read, and the last
    // line needs no newline. The failing call that ends the loop leaves the string null.
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "", "cd"}));
    EXPECT_TRUE(line.isNull());

    std::string longLine(1000, 'q');
    std::istringstream in2(longLine + "\nnext\n");
    ASSERT_TRUE(line.readLine(in2));
    EXPECT_EQ(str(line), longLine);
    ASSERT_TRUE(line.readLine(in2));
    EXPECT_EQ(str(line), "next");
    // The newline after "next" ends that line and does not begin an empty one, whereas takeLine
    // would hand out one more empty line.
    EXPECT_FALSE(line.readLine(in2));
}

TEST(KtStrTest, ReadWordsAndGetLine) {
    std::istringstream in("  alpha\tbeta\n");
    KtStr w;
    in >> w;
    EXPECT_EQ(str(w), "alpha");
    in >> w;
    EXPECT_EQ(str(w), "beta");
    EXPECT_FALSE(in.fail());
    // Only white space left: the word becomes empty and the stream fails at the end.
    in >> w;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(str(w), "");
    // A stream that has already failed leaves the string unchanged.
    KtStr keep("keep");
    in >> keep;
    EXPECT_EQ(str(keep), "keep");

    std::string longWord(600, 'w');
    std::istringstream in2(longWord);
    in2 >> w;
    EXPECT_EQ(str(w), longWord);
    // Reading ran into the end of the stream, but a word was read, so only the end is flagged and
    // not a failure.
    EXPECT_FALSE(in2.fail());

    std::istringstream in3("abcdef:rest");
    KtStr g;
    // The limit counts the closing zero byte, as in std::istream::get, so 4 lets three characters
    // through. The next call goes on with "def".
    g.getLine(in3, 4, ':');
    EXPECT_EQ(str(g), "abc");
    g.getLine(in3, 10, ':');
    EXPECT_EQ(str(g), "def");
    // The delimiter stays in the stream; a caller that wants the text behind it has to skip it
    // first.
    EXPECT_EQ(in3.peek(), ':');
}

TEST(KtStrTest, DuplicateAndPrint) {
    KtStr s("dup");
    char* copy = s.duplicate();
    EXPECT_STREQ(copy, "dup");
    // The caller owns the copy and releases it with delete[], whereas text from KtStrDup further
    // down goes to std::free. Mixing the two is undefined behaviour.
    delete[] copy;
    std::ostringstream os;
    os << s << KtStr() << KtStr("!");
    EXPECT_EQ(os.str(), "dup!");
    s.checkTerminated();
    KtStr().checkTerminated();
}

// The check ends the process, so EXPECT_DEATH runs it in a child process. GoogleTest runs suites
// whose names end in DeathTest first, here before the test that starts a thread.
TEST(KtStrDeathTest, EmbeddedZeroByteAborts) {
    KtStr s("abc");
    s.setChar(1, '\0');
    EXPECT_DEATH(s.checkTerminated(), "");
}

TEST(KtStrTest, CStringHelpers) {
    char buf[32];
    KtStrCopy(buf, sizeof buf, "  trim me \t");
    EXPECT_STREQ(KtStrTrim(buf), "trim me");
    KtStrCopy(buf, sizeof buf, "  x");
    EXPECT_STREQ(KtStrTrimLeft(buf), "x");
    KtStrCat(buf, sizeof buf, "yz ");
    // buf itself must begin with x by now. Had KtStrTrimLeft only returned a pointer past the
    // blanks, this would read "  xyz".
    EXPECT_STREQ(KtStrTrimRight(buf), "xyz");
    char* grown = KtStrDup("ab");
    // The block may move when it grows, so only the returned pointer may be used and freed from
    // here on.
    grown = KtStrAppend(grown, "cd");
    EXPECT_STREQ(grown, "abcd");
    std::free(grown);
    const char* path = "a/b/c";
    EXPECT_EQ(KtStrRChr(path, '/'), path + 3);
    EXPECT_EQ(KtStrRChr("abc", '/'), nullptr);
    // As with snprintf, the result is the length the full text needs, 5, while a size of 4 leaves
    // room for three digits and the zero byte.
    EXPECT_EQ(KtSNPrintf(buf, 4, "%d", 12345), 5);
    EXPECT_STREQ(buf, "123");

    // The result is the second text's character minus the first's, so it is positive when the
    // first sorts earlier, the reverse of strcasecmp and of compareNoCase above. Case is ignored
    // to find the difference but not in the result: "b" against "A" gives 65 - 98 = -33.
    struct CaseCmp {
        const char* a;
        const char* b;
        int want;
    } cmps[] = {
        {"abc", "ABC", 0},   {"abc", "abd", 'd' - 'c'}, {"ab", "abc", 'c'},
        {"abc", "ab", -'c'}, {"b", "A", 'A' - 'b'},
    };
    for (const CaseCmp& c : cmps)
        EXPECT_EQ(KtStrCaseCmp(c.a, c.b), c.want) << c.a << " " << c.b;
    EXPECT_EQ(KtStrNCaseCmp("abX", "ABy", 2), 0);
    EXPECT_EQ(KtStrNCaseCmp("a", "b", 0), 0);
    // A negative count sets no limit, so the first characters are compared and give 2.
    EXPECT_EQ(KtStrNCaseCmp("a", "c", -1), 'c' - 'a');
}

// The records of short strings are recycled: strings of every short length, grown past
// their first buffer or not, freed on the thread that made them or on another, must keep
// their own text, and records freed by ended threads serve later strings.
std::string textOf(int length, int seed) {
    // Another seed shifts the letters, so text left over from a different round shows up as a
    // mismatch: length 3 gives "afk" with seed 0 and "bgl" with seed 1.
    std::string t;
    for (int i = 0; i < length; ++i)
        t += char('a' + (i * 5 + seed) % 26);
    return t;
}

TEST(KtStrRecords, ShortRecordsAreRecycledAcrossStringsAndThreads) {
    for (int round = 0; round < 3; ++round) {
        std::vector<KtStr> made(400);
        for (int i = 0; i < 400; ++i) {
            made[size_t(i)] = KtStr(textOf(i % 120, round).c_str());
            if (i % 3 == 0)
                made[size_t(i)] += textOf(i % 50 + 1, round + 1).c_str(); // grown buffers
        }
        std::vector<KtStr> fromWorker;
        // The worker captures made and fromWorker by reference without a lock. That works because
        // the main thread touches neither until join returns, which also makes the worker's writes
        // visible to it.
        std::thread worker([&] {
            // Frees half of what the main thread made and makes strings of its own.
            for (size_t i = 0; i < made.size(); i += 2)
                made[i] = KtStr();
            for (int i = 0; i < 300; ++i)
                fromWorker.push_back(KtStr(textOf(i % 100, round + 2).c_str()));
        });
        worker.join();
        for (int i = 0; i < 400; ++i) {
            std::string expected;
            // The worker cleared the even entries. Of the odd ones, those divisible by 3 also
            // carry the appended tail: entry 9 has 9 characters plus 10.
            if (i % 2 == 1) {
                expected = textOf(i % 120, round);
                if (i % 3 == 0)
                    expected += textOf(i % 50 + 1, round + 1);
            }
            EXPECT_EQ(made[size_t(i)].isNull() ? std::string() : str(made[size_t(i)]), expected)
                << i;
        }
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(str(fromWorker[size_t(i)]), textOf(i % 100, round + 2)) << i;
        // Frees on the main thread what the ended worker made, just before 2000 new strings are
        // created that may take over those records.
        fromWorker.clear();
        std::vector<KtStr> later;
        for (int i = 0; i < 2000; ++i)
            later.push_back(KtStr(textOf(i % 90, round + 3).c_str()));
        for (int i = 0; i < 2000; ++i)
            EXPECT_EQ(str(later[size_t(i)]), textOf(i % 90, round + 3)) << i;
    }
}

} // namespace
