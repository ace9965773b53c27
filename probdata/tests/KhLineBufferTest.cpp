// The line buffer of the fixed-column writers: every piece comes out as the stream's own
// formatting gives it, whether it lands inside a block, at its edge or across a flush.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "probdata/KhLineBuffer.h"

namespace {

// One piece written both ways: through the buffer and through a stream with the manipulators
// the buffer's function stands for.
struct Piece {
    int kind; // 0 integer, 1 fixed, 2 fixedLeft, 3 general, 4 blanks, 5 text, 6 put, 7 line end
    long integer;
    float real;
    // Used by kinds 1 to 3 only: decimals for the fixed kinds, significant digits for general.
    int precision;
    // The least field width for numbers, the number of characters for blanks. It may be negative,
    // which must give no padding and no blanks.
    int width;
    // Kind 5 writes all of it, kind 6 only its first character.
    std::string text;
};

void writeToBuffer(KhLineBuffer& out, const Piece& p) {
    switch (p.kind) {
    case 0:
        out.integer(p.integer, p.width);
        break;
    case 1:
        out.fixed(p.real, p.precision, p.width);
        break;
    case 2:
        out.fixedLeft(p.real, p.precision, p.width);
        break;
    case 3:
        out.general(double(p.real), p.precision, p.width);
        break;
    case 4:
        out.blanks(p.width);
        break;
    case 5:
        out.text(p.text.data(), p.text.size());
        break;
    case 6:
        out.put(p.text[0]);
        break;
    default:
        out.endLine();
        break;
    }
}

// Adjustment, notation and precision stay set on a stream from one piece to the next, so each
// number case sets what it depends on. The width falls back to 0 after each formatted output and
// so never reaches a later text.
void writeToStream(std::ostream& os, const Piece& p) {
    os << std::setfill(' ');
    switch (p.kind) {
    case 0:
        os << std::right << std::setw(p.width) << p.integer;
        break;
    case 1:
        os << std::fixed << std::setprecision(p.precision) << std::right << std::setw(p.width)
           << p.real;
        break;
    case 2:
        os << std::fixed << std::setprecision(p.precision) << std::left << std::setw(p.width)
           << p.real;
        break;
    case 3:
        // Clears the fixed notation an earlier piece may have left; without a float field the
        // stream uses general notation.
        os.unsetf(std::ios::floatfield);
        // General notation treats a precision of 0 as one significant digit, which is spelled out
        // here.
        os << std::setprecision(p.precision > 0 ? p.precision : 1) << std::right
           << std::setw(p.width) << double(p.real);
        break;
    case 4:
        // A negative width turned into size_t would ask for a huge string and throw.
        if (p.width > 0)
            os << std::string(size_t(p.width), ' ');
        break;
    case 5:
        os << p.text;
        break;
    case 6:
        os << p.text[0];
        break;
    default:
        os << '\n';
        break;
    }
}

std::string throughBuffer(const std::vector<Piece>& pieces) {
    std::ostringstream os;
    {
        // The inner block destroys the buffer before os.str() is taken, so that the characters it
        // still holds have reached the stream.
        KhLineBuffer out(os);
        for (const Piece& p : pieces)
            writeToBuffer(out, p);
    }
    return os.str();
}

std::string throughStream(const std::vector<Piece>& pieces) {
    std::ostringstream os;
    for (const Piece& p : pieces)
        writeToStream(os, p);
    return os.str();
}

TEST(KhLineBuffer, PiecesComeOutAsTheStreamFormatsThem) {
    // Columns follow Piece: kind, integer, real, precision, width, text. 12345 fills its width of
    // 5 exactly, while 123456 exceeds it and must come out whole, not cut. LONG_MIN is there
    // because its magnitude doesn't fit in a long.
    const std::vector<Piece> table = {
        {0, 0, 0, 0, 0, ""},
        {0, 7, 0, 0, 5, ""},
        {0, -7, 0, 0, 5, ""},
        {0, 12345, 0, 0, 5, ""},
        {0, 123456, 0, 0, 5, ""},
        {0, -12345, 0, 0, 5, ""},
        {0, LONG_MIN, 0, 0, 6, ""},
        {0, LONG_MAX, 0, 0, 0, ""},
        {0, 42, 0, 0, 32, ""},
        {0, 42, 0, 0, 33, ""},
        {0, LONG_MIN, 0, 0, 32, ""},
        {0, 1, 0, 0, 200, ""},
        {0, 9, 0, 0, -3, ""},
        {1, 0, 1.5f, 4, 0, ""},
        {1, 0, -0.0f, 4, 9, ""},
        {1, 0, 3.4e38f, 4, 8, ""},
        {1, 0, 0.125f, 9, 40, ""},
        {1, 0, 1e-7f, 12, 0, ""},
        {2, 0, 1.5f, 4, 8, ""},
        {2, 0, -123456.5f, 4, 8, ""},
        {2, 0, 0.00005f, 4, 8, ""},
        {2, 0, -3.4e38f, 4, 8, ""},
        {2, 0, 2.5f, 0, 1, ""},
        {2, 0, 2.5f, 4, 40, ""},
        {2, 0, 0.1f, 11, 0, ""},
        {3, 0, 0.123456f, 6, 9, ""},
        {3, 0, 1e-5f, 4, 9, ""},
        {3, 0, 2.0f, 0, 9, ""},
        {3, 0, 1.25e20f, 6, 0, ""},
        {4, 0, 0, 0, 0, ""},
        {4, 0, 0, 0, 1, ""},
        {4, 0, 0, 0, 31, ""},
        {4, 0, 0, 0, 32, ""},
        {4, 0, 0, 0, 33, ""},
        {4, 0, 0, 0, 5000, ""},
        {4, 0, 0, 0, -4, ""},
        {5, 0, 0, 0, 0, "Pelvis"},
        {5, 0, 0, 0, 0, ""},
        {5, 0, 0, 0, 0, std::string(40000, 'x')},
        {6, 0, 0, 0, 0, "#"},
        {7, 0, 0, 0, 0, ""},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        // Puts the row number into a failure, as the rows have no names.
        SCOPED_TRACE(i);
        const std::vector<Piece> one = {table[i]};
        EXPECT_EQ(throughBuffer(one), throughStream(one));
    }
}

TEST(KhLineBuffer, ManyLinesComeOutWholeAcrossBlocks) {
    // Random pieces and line ends over several blocks, so that pieces meet the end of the
    // buffer at every offset.
    std::mt19937 random(17);
    std::vector<Piece> pieces;
    // The generator has a fixed seed and its raw output is reduced with %, so no library-dependent
    // distribution is involved.
    for (int i = 0; i < 60000; ++i) {
        Piece p{int(random() % 8), 0, 0, 0, 0, ""};
        p.integer = long(random()) - long(random() >> 1);
        // Brings about a quarter of the integers down to three digits at most, so that padding is
        // met as well as long numbers.
        if (random() % 4 == 0)
            p.integer %= 1000;
        // A whole number from -1000000 to 999999 times a power of two from -30 to 9, which reaches
        // from tiny fractions to about 512 million.
        p.real = std::ldexp(float(int(random() % 2000000) - 1000000), int(random() % 40) - 30);
        p.precision = int(random() % 10);
        // Runs from -2 to 37, so no width and negative widths occur too.
        p.width = int(random() % 40) - 2;
        if (p.kind == 3)
            p.precision = int(random() % 7);
        if (p.kind == 5)
            p.text = std::string(size_t(random() % 90), char('a' + random() % 26));
        // put takes text[0], so this kind needs a character of its own; the other kinds leave the
        // text empty.
        if (p.kind == 6)
            p.text = " ";
        pieces.push_back(p);
    }
    const std::string expected = throughStream(pieces);
    // Requires more than 98304 characters. If a change to the mix made the output short, the
    // comparison below could pass without crossing enough blocks.
    EXPECT_GT(expected.size(), size_t(3) << 15);
    EXPECT_EQ(throughBuffer(pieces), expected);
}

} // namespace
