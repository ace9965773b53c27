// The stream-buffer cursor against the stream it stands in for: the same input is read by
// both with the same calls, and every stored value, every state bit and the position reached
// must agree.
#include "probdata/KhStreamCursor.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Op {
    Get,
    Peek,
    Ignore,
    IgnoreDelim,
    SkipLine,
    Getline,
    Int,
    Long,
    Float,
    Double,
    Field,
    Until
};

const char* opName(Op op) {
    static const char* const names[] = {"get",      "peek",    "ignore", "ignoreDelim",
                                        "skipLine", "getline", "int",    "long",
                                        "float",    "double",  "field",  "until"};
    return names[int(op)];
}

struct Step {
    Op op;
    long n; // the count of ignore and getline
};

std::string describe(const std::string& text, const std::vector<Step>& steps, size_t failedAt) {
    std::string d = "input \"";
    for (char c : text) {
        if (c == '\0')
            d += "\\0";
        else if (c == '\n')
            d += "\\n";
        else if (c == '\r')
            d += "\\r";
        else
            d += c;
    }
    d += "\", steps";
    for (size_t i = 0; i < steps.size(); ++i)
        d += std::string(i == failedAt ? " >>" : " ") + opName(steps[i].op) + "(" +
             std::to_string(steps[i].n) + ")";
    return d;
}

std::string rest(std::istream& is) {
    is.clear();
    std::string r;
    for (int c = is.rdbuf()->sbumpc(); c != EOF; c = is.rdbuf()->sbumpc())
        r += char(c);
    return r;
}

// Runs the steps on a stream and on a cursor over a second stream of the same text (a
// string stream, or one whose buffer hands out `chunk` characters at a time when chunk is
// not -1); the first step where the two differ is reported. After the steps the cursor is
// released and the stream must hold the same state and the same unread rest.
void compare(const std::string& text, const std::vector<Step>& steps, int chunk = -1) {
    std::istringstream expected(text);
    std::istringstream actualString(text);
    testsupport::ChunkStreamBuf chunked(text, size_t(chunk < 0 ? 0 : chunk));
    std::istream actualChunked(&chunked);
    std::istream& actualStream = chunk < 0 ? actualString : actualChunked;
    KhStreamCursor actual(actualStream);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        std::string got, want;
        switch (s.op) {
        case Op::Get:
            want = std::to_string(expected.get());
            got = std::to_string(actual.get());
            break;
        case Op::Peek:
            want = std::to_string(expected.peek());
            got = std::to_string(actual.peek());
            break;
        case Op::Ignore:
            expected.ignore(s.n);
            actual.ignore(s.n);
            break;
        case Op::IgnoreDelim:
            expected.ignore(s.n, '\n');
            actual.ignore(s.n, '\n');
            break;
        case Op::SkipLine:
            expected.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            actual.skipLine();
            break;
        case Op::Getline: {
            char a[16], b[16];
            memset(a, 'x', sizeof a);
            memset(b, 'x', sizeof b);
            expected.getline(a, s.n);
            actual.getline(b, s.n);
            want.assign(a, sizeof a);
            got.assign(b, sizeof b);
            break;
        }
        case Op::Field: {
            // A field is what as many peek and get pairs take, up to a line feed.
            for (long k = 0; k < s.n; ++k) {
                const int c = expected.peek();
                if (c == EOF)
                    break;
                expected.get();
                if (c == '\n')
                    break;
                want += char(c);
            }
            char b[64];
            got.assign(b, size_t(actual.getField(b, s.n)));
            break;
        }
        case Op::Until:
            // What peek and get pairs take before a double quote or a line feed.
            for (;;) {
                const int c = expected.peek();
                if (c == EOF || c == '"' || c == '\n')
                    break;
                want += char(expected.get());
            }
            actual.takeUntil(got, '"', '\n');
            break;
        case Op::Int: {
            int a = 77, b = 77;
            expected >> a;
            actual >> b;
            want = std::to_string(a);
            got = std::to_string(b);
            break;
        }
        case Op::Long: {
            long a = 77, b = 77;
            expected >> a;
            actual >> b;
            want = std::to_string(a);
            got = std::to_string(b);
            break;
        }
        case Op::Float: {
            float a = 77, b = 77;
            expected >> a;
            actual >> b;
            want.assign(reinterpret_cast<const char*>(&a), sizeof a);
            got.assign(reinterpret_cast<const char*>(&b), sizeof b);
            break;
        }
        case Op::Double: {
            double a = 77, b = 77;
            expected >> a;
            actual >> b;
            want.assign(reinterpret_cast<const char*>(&a), sizeof a);
            got.assign(reinterpret_cast<const char*>(&b), sizeof b);
            break;
        }
        }
        const bool sameState = expected.eof() == actual.eof() && expected.fail() == actual.fail() &&
                               expected.good() == actual.good();
        if (got != want || !sameState) {
            ADD_FAILURE() << describe(text, steps, i) << ": value "
                          << (got == want ? "" : "differs") << " eof " << actual.eof() << "/"
                          << expected.eof() << " fail " << actual.fail() << "/" << expected.fail();
            return;
        }
    }
    actual.release();
    EXPECT_EQ(actualStream.rdstate(), expected.rdstate()) << describe(text, steps, steps.size());
    EXPECT_EQ(rest(actualStream), rest(expected))
        << describe(text, steps, steps.size()) << " chunk " << chunk;
}

TEST(KhStreamCursor, NumbersReadAsTheStreamReadsThem) {
    const char* const texts[] = {
        "42",
        " \t\n\v\f\r-17 ",
        "+5x",
        "-",
        "+",
        "",
        "   ",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
        "007",
        "0x10",
        "1.5",
        ".5",
        "5.",
        ".",
        "-.5e1",
        "2.5e+1x",
        "1e",
        "1e+",
        "1e-3e4",
        "1.5.5",
        "e5",
        "-e5",
        "++1",
        "3.4e38",
        "3.5e38",
        "-3.5e38",
        "1e-40",
        "1e-46",
        "-1e-50",
        "1.8e308",
        "-1.8e308",
        "4e-320",
        "1e-400",
        "inf",
        "nan",
        "1,5",
        "12\0 3",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "123456789012345678901234567890123456789012345678901234567890123456789012345",
        // Plain decimals that end before the text does.
        "1.5 ",
        "-0.000000\n",
        "+12.25x",
        "0.1 0.2",
        "5. .5\n",
        "1.5.5 ",
        "- 1",
        "123456789012345678 ",
        "1234567890123456789 ",
        "9007199254740993 ",
        "523496474.603100760 ",
        "0.0000000000000000000001 ",
        "0.00000000000000000000001 ",
        "3.4028235677973366e38 ",
        // Plain decimals with eight or more characters held after their digits start.
        "  1.000000    0.000000\n",
        "12345678.12345678       ",
        "123456789.123456789     ",
        "12345678901234567.8     ",
        "1234567890123456789.0   ",
        "-0.1234567890123456789  ",
        "000000000000000000001.5 ",
        "9007199254740992.0      ",
        "9007199254740993.0      ",
        "99999999.99999999x      ",
        "1234567:00000000        ",
        "1234567/00000000        ",
        "7.\xfa\xff\xff\xff\xff\xff\xff\xff",
        "12345678\x80\x3a\x2f\x40\x00",
        "0.5e3                   ",
        "1.5.25                  ",
    };
    for (const char* t : texts) {
        const std::string text(t, strlen(t) + (strcmp(t, "12") == 0 ? 3 : 0));
        for (Op op : {Op::Int, Op::Long, Op::Float, Op::Double})
            compare(text, {{op, 0}, {op, 0}, {Op::Peek, 0}});
    }
}

// Short decimals with plenty of characters held after them, as the lines of the data files
// hold them: blanks before them (up to and beyond a run of eight), up to and beyond seven
// digits before and after the point, and every kind of character that can end them.
TEST(KhStreamCursor, ShortDecimalsAmongHeldCharactersReadAsTheStreamReadsThem) {
    const std::string texts[] = {
        "0.000000",
        "-0.000000",
        "+1.000000",
        "0.999998",
        "12.250000",
        "-12.5",
        "100",
        "0",
        "-0",
        "+0",
        ".5",
        "5.",
        "-.5",
        "+.25",
        "1234567.1234567",
        "12345678.1",
        "1.12345678",
        "9999999.9999999",
        "0000000.0000001",
        "0.0000001",
        "1234567",
        "12345678",
        "-1234567",
        "7.",
        ".",
        "-",
        "+",
        "-.",
        "+-1",
        "--1",
        ".e1",
        "1.e1",
        "1e1",
        "1E1",
        "1.5e",
        "1.5E+2",
        "1.5.5",
        "1..5",
        "15.",
        "2.5,5",
        "2.5:",
        "2.5/",
        "9:",
        "9/",
        "1\xfa",
        "1.\xff",
        "1\x80",
        "\xff"
        "1",
        "1\xfa"
        "9",
        "-\xfb",
        "3\t",
        "3\r",
        "3\n",
        std::string("1\0", 2),
        "0x1",
    };
    const char* const leads[] = {"",
                                 " ",
                                 "  ",
                                 "    ",
                                 "       ",
                                 "        ",
                                 "         ",
                                 "\t",
                                 " \t ",
                                 "\n  ",
                                 "   \r\n",
                                 "\n",
                                 "        \n        ",
                                 "        \n         ",
                                 "         \n ",
                                 " \n\n ",
                                 "\n \n"};
    const char* const tails[] = {"", " ", "\n", "    -0.000000\n", "x"};
    for (const char* lead : leads)
        for (const std::string& t : texts)
            for (const char* tail : tails) {
                // The padding leaves the text as it is near its end and gives it room
                // otherwise.
                for (size_t padding : {size_t(0), size_t(3), size_t(40)}) {
                    const std::string text = lead + t + tail + std::string(padding, ' ');
                    for (Op op : {Op::Int, Op::Float, Op::Double})
                        compare(text, {{op, 0}, {op, 0}, {Op::Peek, 0}});
                    if (HasFailure())
                        return;
                }
            }
}

// Random decimals of up to eight digits on each side of the point, as the double and float
// reads of the stream (strtod) give them; every one among enough held characters.
TEST(KhStreamCursor, RandomShortDecimalsGiveTheCorrectlyRoundedValue) {
    std::mt19937 random(1219);
    for (int round = 0; round < 50000; ++round) {
        std::string number;
        const unsigned sign = random() % 4;
        if (sign == 1)
            number += '-';
        else if (sign == 2)
            number += '+';
        const int whole = int(random() % 9), fraction = int(random() % 10) - 1;
        for (int i = 0; i < whole; ++i)
            number += char('0' + random() % 10);
        if (fraction >= 0) {
            number += '.';
            for (int i = 0; i < fraction; ++i)
                number += char('0' + random() % 10);
        }
        const std::string text = std::string(random() % 9, ' ') + number +
                                 (random() % 2 ? "\n" : "    ") + std::string(30, ' ');
        compare(text, {{Op::Double, 0}, {Op::Peek, 0}});
        if (round % 4 == 0)
            compare(text, {{Op::Float, 0}, {Op::Peek, 0}});
        if (HasFailure())
            return;
    }
}

// Floats from decimals of up to 9 digits with up to 11 decimals, both among plenty of held
// characters and at the end of what is held: each must be the float from_chars makes of its
// text (the correctly rounded float, not a double rounded once more), and the read must stop
// where the stream stops.
TEST(KhStreamCursor, RandomDecimalsReadAsTheCorrectlyRoundedFloat) {
    std::mt19937 random(1220);
    for (int round = 0; round < 200000; ++round) {
        std::string number;
        if (random() % 3 == 0)
            number += '-';
        const int whole = int(random() % 10), fraction = int(random() % 12);
        for (int i = 0; i < whole; ++i)
            number += char('0' + random() % 10);
        number += '.';
        for (int i = 0; i < fraction; ++i)
            number += char('0' + random() % 10);
        if (whole + fraction == 0)
            number += '5';
        float want = 0;
        ASSERT_EQ(std::from_chars(number.data(), number.data() + number.size(), want).ec,
                  std::errc());
        const std::string text = std::string(random() % 6, ' ') + number +
                                 (round % 2 ? std::string(" \n") + std::string(30, ' ') : " ");
        std::istringstream stream(text);
        float got = 77;
        {
            KhStreamCursor cursor(stream);
            cursor >> got;
            ASSERT_FALSE(cursor.fail()) << text;
            ASSERT_EQ(cursor.peek(), ' ') << text;
        }
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "\"" << text << "\": " << got << " against " << want;
    }
}

TEST(KhStreamCursor, LinesAndSkipsTakeWhatTheStreamTakes) {
    const std::string texts[] = {
        "abc\ndef", "abc", "\n\nx", "", "0123456789abcdefghij\nz", std::string("a\0b\nc", 5),
        "ab\r\ncd",
    };
    const std::vector<std::vector<Step>> sequences = {
        {{Op::Getline, 16}, {Op::Getline, 16}, {Op::Getline, 16}},
        {{Op::Getline, 4}, {Op::Getline, 4}, {Op::Get, 0}},
        {{Op::Getline, 1}, {Op::Getline, 0}},
        {{Op::Ignore, 3}, {Op::Get, 0}, {Op::Ignore, 100}, {Op::Peek, 0}},
        {{Op::IgnoreDelim, 3}, {Op::Get, 0}, {Op::IgnoreDelim, 4}, {Op::Peek, 0}},
        {{Op::IgnoreDelim, 0}, {Op::Ignore, -1}, {Op::Get, 0}},
        {{Op::SkipLine, 0}, {Op::SkipLine, 0}, {Op::SkipLine, 0}, {Op::Get, 0}},
        {{Op::Field, 3}, {Op::Field, 19}, {Op::Field, 19}, {Op::Peek, 0}},
    };
    for (const std::string& text : texts)
        for (const std::vector<Step>& steps : sequences)
            compare(text, steps);
}

// Fields of 8 to 32 characters, which the cursor takes at once when they are held, with the line
// feed at every place in and after them, a zero byte or a carriage return before it, and the
// text ending right at the field or before it; from a string stream, which holds everything,
// and from buffers that hold the text in pieces.
TEST(KhStreamCursor, FieldsEndAtTheirLineFeedWhereverItStands) {
    const long widths[] = {8, 9, 15, 16, 19, 20, 24, 31, 32, 33};
    for (long width : widths) {
        for (size_t at = 0; at <= 36; ++at) {
            std::string text;
            for (size_t i = 0; i < 36; ++i)
                text += char('a' + i % 26);
            text[at % 36] = at == 36 ? 'z' : '\n';
            std::string withZero = text;
            withZero[at / 2] = '\0';
            std::string withReturn = text;
            withReturn[at > 0 ? at - 1 : 0] = '\r';
            for (const std::string& t :
                 {text, withZero, withReturn, text.substr(0, size_t(width)), text.substr(0, at)}) {
                const std::vector<Step> steps = {
                    {Op::Field, width}, {Op::Field, width}, {Op::Get, 0}};
                for (int chunk : {-1, 0, 7, 40})
                    compare(t, steps, chunk);
            }
            if (HasFailure())
                return;
        }
    }
}

// Text up to a double quote or a line feed, each at every place of a text longer than eight
// characters, with zero bytes, the text ending before either, a second stop right after the
// first, and a stream that has failed already.
TEST(KhStreamCursor, TakingUntilEitherOfTwoCharactersStopsAtTheFirst) {
    for (size_t at = 0; at <= 21; ++at) {
        for (const char* stops : {"\"", "\n", "\"\n", "\n\"", "\"\""}) {
            std::string text = "abcdefgh\0jklmnopqrstu";
            text.insert(std::min(at, text.size()), stops);
            for (const std::string& t : {text, text.substr(0, at)}) {
                for (int chunk : {-1, 0, 1, 3, 8, 9, 40})
                    compare(t, {{Op::Until, 0}, {Op::Get, 0}, {Op::Until, 0}, {Op::Get, 0}}, chunk);
            }
        }
        if (HasFailure())
            return;
    }
    compare("abc", {{Op::Ignore, 5}, {Op::Get, 0}, {Op::Until, 0}, {Op::Get, 0}});
}

// Random texts made of number pieces, blanks and line breaks, read by random calls.
TEST(KhStreamCursor, RandomCallSequencesAgreeWithTheStream) {
    const char* const pieces[] = {"1",          "23",   "-",     "+",          ".",   "e",      "E",
                                  "5e3",        "0",    " ",     "\t",         "\n",  "\r",     "x",
                                  "9999999999", "1e39", "4e-46", "2147483648", "-.5", "abc def"};
    std::mt19937 random(20261219);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        if (random() % 8 == 0)
            text.insert(random() % (text.size() + 1), 1, '\0');
        std::vector<Step> steps;
        const int stepCount = 1 + int(random() % 6);
        for (int i = 0; i < stepCount; ++i)
            steps.push_back({Op(random() % 11), long(random() % 6)});
        // A string stream, a buffer without a get area and buffers of 1 to 3 characters.
        compare(text, steps, int(random() % 5) - 1);
        if (HasFailure())
            return;
    }
}

} // namespace
