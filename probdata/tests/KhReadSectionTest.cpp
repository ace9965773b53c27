// Tests of what the sectioned data-file readers share: the section count, the collected
// records, the number helpers and the window of plain numbers.
#include "probdata/KhReadSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "probdata/testsupport/StreamExtractionSteps.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

TEST(KhReadCount, ReadsTheCountOrSaysWhyNot) {
    struct Case {
        const char* input;
        bool ok;
        int count;
        const char* message; // empty when none
    };
    const Case cases[] = {
        {"  12    ; # of bodies\n", true, 12, ""},
        {"0\n", true, 0, ""},
        {"-3\n", false, -3, "Invalid number of bodies: -3."},
        {"x\n", false, 0, "Unable to read number of bodies."},
        {"", false, 0, "Unable to read number of bodies."},
    };
    for (const Case& c : cases) {
        std::istringstream is(c.input);
        int count = 0;
        EXPECT_EQ(KhReadCount(is, &count, "Unable to read number of bodies.",
                              "Invalid number of bodies: %d."),
                  c.ok)
            << c.input;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.input;
        }
        std::vector<std::string> expected;
        if (*c.message)
            expected.push_back(c.message);
        EXPECT_EQ(takeMessages(), expected) << c.input;
    }
}

struct Record {
    int id;
};

// The array takes the records over and releases what it held before (the leak check of the
// test build catches an array that keeps or drops them).
TEST(KhCollected, TheArrayTakesTheRecordsOverAndReleasesItsOldOnes) {
    KtDArray<Record*> array;
    array.append(new Record{1});
    array.append(new Record{2});
    {
        KhCollected<Record> read;
        read.add(new Record{3});
        read.add(std::unique_ptr<Record>(new Record{4}));
        EXPECT_EQ(read.count(), 2);
        read.moveTo(array);
        EXPECT_EQ(read.count(), 0);
    }
    ASSERT_EQ(array.count(), 2);
    EXPECT_EQ(array[0]->id, 3);
    EXPECT_EQ(array[1]->id, 4);
    array.deleteAll();
    // Records never taken over go with the collection.
    KhCollected<Record> abandoned;
    abandoned.add(new Record{5});
}

std::string fixedText(double value, int decimals, int width) {
    char text[kKhFixedTextSize + 40];
    return std::string(text, KhFormatFixed(text, value, decimals, width));
}

std::string printfText(double value, int decimals, int width) {
    char text[kKhFixedTextSize + 40];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return text;
}

TEST(KhFormatFixed, GivesTheTextOfPrintf) {
    struct Case {
        double value;
        int decimals;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {0.0, 4, 0, "0.0000"},
        {-0.0, 6, 0, "-0.000000"},
        {-1e-9, 6, 0, "-0.000000"},
        {0.5, 0, 0, "0"},
        {1.5, 0, 0, "2"},
        {2.5, 0, 0, "2"},
        {0.125, 2, 0, "0.12"},
        {0.375, 2, 0, "0.38"},
        {-2.5, 4, 9, "  -2.5000"},
        {123456.5, 6, 3, "123456.500000"},
        {1.8446744073709552e19, 1, 0, "18446744073709551616.0"},
        {3.4028234663852886e38, 4, 0, "340282346638528859811704183484516925440.0000"},
        {9.5e-7, 6, 0, "0.000001"},
        {5e-7, 6, 0, "0.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, fixedText(c.value, c.decimals, c.width)) << c.value;
        EXPECT_EQ(printfText(c.value, c.decimals, c.width), c.text) << c.value;
    }
    // Every kind of float, and doubles of every magnitude.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        float f;
        const uint32_t low = uint32_t(bits);
        std::memcpy(&f, &low, sizeof f);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const int decimals = int(bits >> 60) % 10;
        if (std::isfinite(f)) {
            ASSERT_EQ(printfText(f, decimals, i % 12), fixedText(f, decimals, i % 12)) << f;
        }
        if (std::isfinite(d)) {
            ASSERT_EQ(printfText(d, decimals, 0), fixedText(d, decimals, 0)) << d;
        }
    }
}

// The values whose digits are most easily got wrong: whole numbers and halves (ties of every
// precision), the neighbours of the powers of ten (a carry into a new digit, a count of units
// just below or above 2^64), and short decimals, each at every precision and width 0-9.
TEST(KhFormatFixed, GivesTheTextOfPrintfNearCarriesAndTies) {
    std::vector<double> values;
    for (int i = 0; i <= 2000; ++i) {
        values.push_back(i);
        values.push_back(i + 0.5);
        values.push_back(i / 8.0);
        values.push_back(i / 1000.0);
    }
    for (double whole : {4294967295.0, 4294967296.0, 9007199254740992.0, 1.8446744073709552e19})
        values.push_back(whole);
    for (int exponent = -12; exponent <= 20; ++exponent) {
        const double power = std::pow(10.0, exponent);
        double below = power, above = power;
        for (int step = 0; step < 4; ++step) {
            values.push_back(below);
            values.push_back(above);
            values.push_back(power * 0.5);
            values.push_back(power * 9.5);
            values.push_back(power * 0.95);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
    }
    for (double value : values) {
        for (int decimals = 0; decimals <= 9; ++decimals) {
            for (int width : {0, 1, 5, 9}) {
                for (double v : {value, -value}) {
                    ASSERT_EQ(printfText(v, decimals, width), fixedText(v, decimals, width))
                        << v << " " << decimals << " " << width;
                    const float f = float(v);
                    ASSERT_EQ(printfText(f, decimals, width), fixedText(f, decimals, width))
                        << f << " " << decimals << " " << width;
                }
            }
        }
    }
    // Random floats of the magnitudes the files hold.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> exponents(-10.0, 12.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::pow(10.0, exponents(random)) * (random() % 2 ? 1 : -1);
        const int decimals = int(random() % 10);
        const int width = int(random() % 10);
        ASSERT_EQ(printfText(v, decimals, width), fixedText(v, decimals, width)) << v;
        const float f = float(v);
        ASSERT_EQ(printfText(f, decimals, width), fixedText(f, decimals, width)) << f;
    }
}

// Each text is read by the helpers and by the stream extractions they stand for, on two
// streams of the same text: the outcome, the value, the stream state and the next character
// must agree.
TEST(KhExtractFloatAndInt, TakeWhatStreamExtractionsTake) {
    const char* const texts[] = {
        "",
        "  ",
        "12",
        " -7 ",
        "+3x",
        "++1",
        "-",
        "+",
        "1.5",
        ".5",
        "5.",
        "-.5e1",
        "2.5e+1x",
        "1e",
        "1e+",
        "1e-3e4",
        "1.5.5",
        "0x10",
        "3.4e38",
        "3.5e38",
        "-1e39",
        "7e-46",
        "-1e-50",
        "1e-45",
        "inf",
        "nan",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "00012 ",
        "\t\r\n 4\n",
        "e5",
        "1,5",
        "99999999999999999999",
        "0.500000029802322387695312500001",
    };
    for (const char* text : texts) {
        std::istringstream mine(text), theirs(text);
        float f = -7, g = -7;
        const bool ok = KhExtractFloat(mine, &f);
        theirs >> g;
        EXPECT_EQ(ok, !theirs.fail()) << text;
        if (ok) {
            EXPECT_EQ(f, g) << text;
            EXPECT_EQ(std::signbit(f), std::signbit(g)) << text;
        }
        EXPECT_EQ(mine.rdstate(), theirs.rdstate()) << text;
        mine.clear();
        theirs.clear();
        EXPECT_EQ(mine.peek(), theirs.peek()) << text;

        std::istringstream mineInt(text), theirsInt(text);
        int i = -7, j = -7;
        const bool intOk = KhExtractInt(mineInt, &i);
        theirsInt >> j;
        EXPECT_EQ(intOk, !theirsInt.fail()) << text;
        if (intOk) {
            EXPECT_EQ(i, j) << text;
        }
        EXPECT_EQ(mineInt.rdstate(), theirsInt.rdstate()) << text;

        std::istringstream mineSpace(text), theirsSpace(text);
        KhSkipSpace(mineSpace);
        theirsSpace >> std::ws;
        EXPECT_EQ(mineSpace.rdstate(), theirsSpace.rdstate()) << text;
    }
}

// Sequences of steps over texts handed over in pieces of every size, and without a get area:
// each step gives what the stream's own extraction gives, the buffer is asked for more at the
// same positions, and the next character is the same.
TEST(KhExtractFloatAndInt, TakeWhatStreamExtractionsTakeFromBuffersOfAnyShape) {
    const std::string texts[] = {
        "12 -7 3.5",
        "  +3x 4",
        "\t\r\n 4\n 5e1\n",
        "1e 2",
        "1e+5 .5 -.5e-1",
        "2.5e+1x1",
        "1.5.5 7",
        "- 1",
        "+",
        "",
        "   ",
        "0x10 8",
        "3.5e38 1",
        "-1e-50 2",
        "2147483648 3",
        "0.500000029802322387695312500001 1",
        std::string(70, '1') + " 2",
        "0." + std::string(90, '0') + "1e90 3",
        std::string(100, ' ') + "5" + std::string(100, ' '),
        "1 rest\n2 and more than eight\n\n3\n",
        "12345678\n9\n",
        "1234567\n\n8",
    };
    const char* const sequences[] = {"ddd", "fff", "iii", "www", "wiw", "ifd",
                                     "fwi", "dwd", "lll", "dld", "ilf"};
    const size_t pieces[] = {0, 1, 2, 3, 5, 7, 64, 1000};
    for (const std::string& text : texts) {
        for (const char* sequence : sequences) {
            for (size_t piece : pieces) {
                LoggingChunkBuf mineBuf(text, piece), theirsBuf(text, piece);
                std::istream mine(&mineBuf), theirs(&theirsBuf);
                std::string mineOut, theirsOut;
                for (const char* s = sequence; *s; ++s) {
                    mineOut += stepByHelper(mine, *s);
                    theirsOut += stepByStream(theirs, *s);
                }
                mine.clear();
                theirs.clear();
                mineOut += "next " + std::to_string(mine.peek());
                theirsOut += "next " + std::to_string(theirs.peek());
                const std::string where =
                    "'" + text + "' " + sequence + " piece " + std::to_string(piece);
                EXPECT_EQ(mineOut, theirsOut) << where;
                EXPECT_EQ(mineBuf.log(), theirsBuf.log()) << where;
            }
        }
    }
}

// Random decimals of every length, with and without a sign and a point, each followed by a
// character that ends it and maybe more text: the values are exactly those of the stream's
// extractions, to the last bit, whether they take the exact short way or the general one.
TEST(KhExtractFloatAndInt, RandomDecimalsReadAsStreamExtractionsReadThem) {
    std::mt19937 random(20261219);
    const char* const signs[] = {"", "-", "+"};
    const char* const ends[] = {" ", "\n", "x", ","};
    for (int i = 0; i < 20000; ++i) {
        std::string text = signs[random() % 3];
        const int whole = int(random() % 12), fraction = int(random() % 14);
        for (int k = 0; k < whole; ++k)
            text += char('0' + random() % 10);
        if (fraction > 0 || whole == 0) {
            text += '.';
            for (int k = 0; k < std::max(fraction, whole == 0 ? 1 : 0); ++k)
                text += char('0' + random() % 10);
        }
        text += ends[random() % 4];
        // Half of them with room after them, which the scan may look at in longer steps.
        if (i % 2 == 1)
            text += std::string(40, ' ');

        std::istringstream mine(text), theirs(text);
        float f = 0, g = 0;
        EXPECT_EQ(KhExtractFloat(mine, &f), bool(theirs >> g)) << text;
        EXPECT_EQ(std::memcmp(&f, &g, sizeof f), 0) << text << " " << f << " " << g;
        EXPECT_EQ(mine.rdstate(), theirs.rdstate()) << text;
        EXPECT_EQ(mine.peek(), theirs.peek()) << text;

        std::istringstream mineDouble(text), theirsDouble(text);
        double d = 0, e = 0;
        EXPECT_EQ(KhExtractDouble(mineDouble, &d), bool(theirsDouble >> e)) << text;
        EXPECT_EQ(std::memcmp(&d, &e, sizeof d), 0) << text << " " << d << " " << e;
        EXPECT_EQ(mineDouble.peek(), theirsDouble.peek()) << text;

        std::istringstream mineInt(text), theirsInt(text);
        int m = 0, n = 0;
        const bool intOk = KhExtractInt(mineInt, &m);
        EXPECT_EQ(intOk, bool(theirsInt >> n)) << text;
        if (intOk) {
            EXPECT_EQ(m, n) << text;
        }
        EXPECT_EQ(mineInt.rdstate(), theirsInt.rdstate()) << text;
        EXPECT_EQ(mineInt.peek(), theirsInt.peek()) << text;
    }
}

// Whether the window took the numbers, which must then read as stream extractions read them.
bool windowTakesAsTheStream(const std::string& text, const std::string& types, int width = 64) {
    bool taken = false;
    EXPECT_EQ(windowAgainstStream(text, types, &taken, width), "")
        << text << " " << types << " " << width;
    return taken;
}

TEST(KhNumberWindow, TakesPlainNumbersAsStreamExtractionsTakeThem) {
    struct Case {
        std::string text;
        std::string types;
        bool taken;
    };
    const Case cases[] = {
        {"  0.999998    -0.002000    0.000000\n", "ddd", true},
        {"  1   0.125   -12.5   100\n       1         30      15.0\n", "iddd", true},
        {"             2            1\n     -1.5000\n      2.5000\n", "iiff", true},
        {"1 2\n3\r\n", "ddd", true},
        {"\t\v\f\r-0.0 .5 5. -.5 00012 \n", "ddddd", false}, // five: more than a window takes
        {"\t\v\f\r-0.0 .5 5. -.5 \n", "dddd", true},
        {"12345678.87654321 -99999999 ", "di", true},
        {"12345678.87654321 -99999999 ", "ff", false}, // not exact as floats
        {"2.5 3.5 4.5\r\n", "ddd", true},
        {"2.5 3.5 4.5 trailing text\n", "ddd", true},
        {"2.5 3.5 4.5" + std::string(60, ' ') + "\n", "ddd", true}, // its line feed beyond
        // What the window leaves to the general way.
        {"123456789 ", "d", false},
        {"1.123456789 ", "d", false},
        {"1e5 ", "d", false},
        {"+1 ", "d", false},
        {"1.5.5 ", "d", false},
        {"1-2 ", "d", false},
        {"- ", "d", false},
        {". ", "d", false},
        {"-. ", "d", false},
        {"1,5 ", "d", false},
        {"1.5", "d", false}, // ended by what is not white space
        {"7.5 ", "i", false},
        {"x 1 ", "d", false},
        {std::string(62, ' '), "d", false},
    };
    // However many characters the window classifies first.
    for (const Case& c : cases)
        for (int width : {16, 32, 48, 64})
            EXPECT_EQ(windowTakesAsTheStream(c.text, c.types, width), c.taken)
                << c.text << " " << c.types << " " << width;
}

TEST(KhNumberWindow, RandomRunsOfNumbersTakeAsStreamExtractionsTakeThem) {
    std::mt19937 random(20261220);
    const char* const signs[] = {"", "", "-", "+"};
    const char* const gaps[] = {" ", "   ", "\n", "\t", "\r\n", "  \n  ", "", ",", "x", "e1 "};
    const char types[] = {'d', 'f', 'i'};
    int taken = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        std::string kinds;
        const int count = 1 + int(random() % 4);
        for (int k = 0; k < count; ++k) {
            text += gaps[random() % 6];
            text += signs[random() % 4];
            const int whole = int(random() % 11), fraction = int(random() % 11);
            for (int d = 0; d < whole; ++d)
                text += char('0' + random() % 10);
            if (random() % 3 != 0 || whole == 0) {
                text += '.';
                for (int d = 0; d < fraction; ++d)
                    text += char('0' + random() % 10);
            }
            text += gaps[random() % 10];
            kinds += types[random() % 3];
        }
        taken += windowTakesAsTheStream(text, kinds, 16 * (1 + i % 4)) ? 1 : 0;
    }
    // The common shapes are taken, not all left to the general way.
    EXPECT_GT(taken, 1000);
}

} // namespace
