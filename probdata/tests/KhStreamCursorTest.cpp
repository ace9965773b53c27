// The stream-buffer cursor against the stream it stands in for: the same input is read by
// both with the same calls, and every stored value, every state bit and the position reached
// must agree.
#include "probdata/KhStreamCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Op { Get, Peek, Ignore, IgnoreDelim, SkipLine, Getline, Int, Long, Float, Double };

const char* opName(Op op) {
    static const char* const names[] = {"get",     "peek", "ignore", "ignoreDelim", "skipLine",
                                        "getline", "int",  "long",   "float",       "double"};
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

// Runs the steps on a stream and on a cursor over a second stream of the same text; the
// first step where the two differ is reported.
void compare(const std::string& text, const std::vector<Step>& steps) {
    std::istringstream expected(text);
    std::istringstream actualStream(text);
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
        const auto wantPos = expected.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        const auto gotPos = actualStream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        if (got != want || !sameState || wantPos != gotPos) {
            ADD_FAILURE() << describe(text, steps, i) << ": value "
                          << (got == want ? "" : "differs") << " eof " << actual.eof() << "/"
                          << expected.eof() << " fail " << actual.fail() << "/" << expected.fail()
                          << " position " << gotPos << "/" << wantPos;
            return;
        }
    }
    actual.release();
    EXPECT_EQ(actualStream.rdstate(), expected.rdstate()) << describe(text, steps, steps.size());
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
    };
    for (const char* t : texts) {
        const std::string text(t, strlen(t) + (strcmp(t, "12") == 0 ? 3 : 0));
        for (Op op : {Op::Int, Op::Long, Op::Float, Op::Double})
            compare(text, {{op, 0}, {op, 0}, {Op::Peek, 0}});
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
    };
    for (const std::string& text : texts)
        for (const std::vector<Step>& steps : sequences)
            compare(text, steps);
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
            steps.push_back({Op(random() % 10), long(random() % 6)});
        compare(text, steps);
        if (HasFailure())
            return;
    }
}

} // namespace
