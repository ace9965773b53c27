// The body definition file: header check, the fixed-column reader and writer, the INCLUDE
// section, and resolving includes by merging the included files.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhReadSection.h"
#include "probdata/KhStreamCursor.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtIncludeChain.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

namespace {

const double kVersion = 1.0;

void skipLine(std::istream& is) {
    is.ignore(80, '\n');
}

// Reads n numbers into floats. False when one cannot be read or lies beyond float range (a
// value that would be stored as infinity could not be written back).
bool readFloats(KhStreamCursor& in, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (!(in >> v) || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
            return false;
        out[i] = float(v);
    }
    return true;
}

// Reads a line of n (1 to 4) numbers into floats as readFloats and `ignore(80, '\n')` read
// it; false, with the line left where readFloats left it, when a number cannot be read. A
// line of plain numbers among the held characters is taken at once. With `nonZero` a first
// value of zero is given with the rest of its line left unread, where the caller that refuses
// it stops.
// Inlined where it is called: one call per line costs more than the line's own checks.
template <int n>
[[gnu::always_inline]] inline bool readLine(KhRecordStream& s, float* out, bool nonZero = false) {
    if (const char* p = s.held(KhNumberWindow::kRoom)) {
        // Most lines of numbers are shorter than 48 characters.
        KhNumberWindow line(p, 48);
        KhNumberWindow::Number numbers[n];
        double v[n] = {};
        bool exact = line.take<n>(numbers);
        for (int i = 0; exact && i < n; ++i)
            exact = KhNumberWindow::convert(numbers[i], &v[i]);
        if (exact && !(nonZero && v[0] == 0) && line.skipLine()) {
            for (int i = 0; i < n; ++i)
                out[i] = float(v[i]);
            s.advance(line.position());
            return true;
        }
    }
    KhStreamCursor& in = s.cursor();
    if (!readFloats(in, out, n))
        return false;
    if (!(nonZero && out[0] == 0))
        in.ignore(80, '\n');
    return true;
}

// A marker line of plain numbers (id and position) among the held characters, taken at once
// as `>> id`, readFloats and `ignore(80, '\n')` take it; false, with nothing taken, for any
// other line.
bool takeMarkerLine(KhRecordStream& s, KhBDMarker* m) {
    const char* p = s.held(KhNumberWindow::kRoom);
    if (!p)
        return false;
    // Most marker lines are shorter than 32 characters.
    KhNumberWindow line(p, 32);
    KhNumberWindow::Number numbers[4];
    int id = 0;
    double v[3];
    if (!line.take<4>(numbers) || !KhNumberWindow::convert(numbers[0], &id) ||
        !KhNumberWindow::convert(numbers[1], &v[0]) ||
        !KhNumberWindow::convert(numbers[2], &v[1]) ||
        !KhNumberWindow::convert(numbers[3], &v[2]) || !line.skipLine())
        return false;
    m->id = id;
    m->x = float(v[0]);
    m->y = float(v[1]);
    m->z = float(v[2]);
    s.advance(line.position());
    return true;
}

// Skips the rest of a line and its line feed, as the cursor's skipLine does while the stream is
// good; false when the stream is not good.
bool skipLine(KhRecordStream& s) {
    const char* end = nullptr;
    if (const char* p = s.held(1, &end)) {
        if (const char* feed = KhFindLineFeed(p, end)) {
            s.advance(feed + 1);
            return true;
        }
    }
    KhStreamCursor& in = s.cursor();
    if (!in.good())
        return false;
    in.skipLine();
    return true;
}

// Appends n characters to text, zero bytes among them.
void appendPiece(KtStr& text, const char* s, long n) {
    const char* const end = s + n;
    while (s != end) {
        const char* zero = static_cast<const char*>(std::memchr(s, 0, size_t(end - s)));
        const char* stop = zero ? zero : end;
        if (stop != s)
            text.insert(text.length(), s, int(stop - s));
        if (!zero)
            return;
        text.insertChar(text.length(), '\0');
        s = zero + 1;
    }
}

// Takes a line as KtStr::readLine takes it from a stream: in pieces of up to 255 characters,
// each without a carriage return that ends it; the line ends at a line feed, at a carriage
// return right after a full piece, or at the end of the input. False, with the line null,
// when the input has ended before it. Where the stream would clear its end-of-file state at
// the end of the input the cursor keeps it: the next read fails there either way.
bool readNameLine(KhStreamCursor& in, KtStr* line) {
    const long kPiece = 255;
    char piece[kPiece];
    bool first = true;
    for (;;) {
        const long taken = in.getField(piece, kPiece);
        const bool ended = in.eof();
        if (first && taken == 0 && ended) {
            in.get(); // fails as the stream's read fails there
            *line = KtStr();
            return false;
        }
        const long got = taken > 0 && piece[taken - 1] == '\r' ? taken - 1 : taken;
        if (first && !std::memchr(piece, 0, size_t(got))) {
            *line = KtStr(piece, int(got));
        } else {
            if (first)
                *line = KtStr("");
            appendPiece(*line, piece, got);
        }
        first = false;
        // A piece shorter than its room ended at a line feed (taken) or at the end.
        if (ended || taken < kPiece)
            return true;
        const int next = in.peek();
        if (next == '\n' || next == '\r') {
            in.get();
            return true;
        }
        if (next == std::char_traits<char>::eof())
            return true;
    }
}

// A body name line as readNameLine takes it, trimmed of blanks at both ends. A line of fewer
// than 255 characters without a zero byte, held whole, is taken at once.
bool readName(KhRecordStream& s, KtStr* name) {
    const char* end = nullptr;
    if (const char* p = s.held(1, &end)) {
        const char* feed = KhFindLineFeed(p, end - p > 255 ? p + 255 : end);
        if (feed && !std::memchr(p, 0, size_t(feed - p))) {
            auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            const char* first = p;
            const char* last = feed;
            while (first != last && blank(*first))
                ++first;
            while (last != first && blank(last[-1]))
                --last;
            *name = KtStr(first, int(last - first));
            s.advance(feed + 1);
            return true;
        }
    }
    KhStreamCursor& in = s.cursor();
    if (!readNameLine(in, name) || in.fail())
        return false;
    name->trimLeading().trimTrailing();
    return true;
}

// The body definitions being read with their includes resolved.
KtIncludeChain& includeChain() {
    static KtIncludeChain chain;
    return chain;
}

// ASCII letters folded to upper case, as KtStr::compareNoCase folds them.
char foldCase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The problem definition's bodies by name, compared as C strings (up to a zero byte), exactly
// or regardless of letter case; where a name repeats, the first or the last body of it is
// found. The names are copied once, in body order, into one block with their types beside
// them, so that a lookup touches neither the problem definition's records nor their scattered
// name texts. As the bodies of a body definition mostly come in the order of the problem
// definition's, the body after the last one found is tried first; a hash table over the same
// names takes any other order.
class BodyIndex {
public:
    BodyIndex(const KhProbDefData* def, bool noCase, bool lastWins) : _def(def), _noCase(noCase) {
        const int count = def ? def->bodyMaps.count() : 0;
        _entries.reserve(size_t(count));
        _names.reserve(size_t(count) * 16 + kPad);
        size_t size = 16;
        while (size < 2 * size_t(count))
            size *= 2;
        _slots.assign(size, -1);
        for (int i = 0; i < count; ++i) {
            // The records and their names lie apart on the heap: ask for them a few bodies
            // ahead.
            if (i + 8 < count)
                __builtin_prefetch(def->bodyMaps[i + 8]);
            if (i + 4 < count && def->bodyMaps[i + 4])
                __builtin_prefetch(def->bodyMaps[i + 4]->name.chars());
            const KhPDDBodyMap* body = def->bodyMaps[i];
            if (!body || body->name.isNull())
                continue;
            const char* text = body->name.chars();
            const size_t offset = _used;
            const size_t length = std::strlen(text);
            _names.resize(offset + length + kPad);
            std::memcpy(&_names[offset], text, length);
            _used = offset + length;
            const std::string_view name(&_names[offset], length);
            Entry entry{hashOf(&_names[offset], length), offset, length, i, body->type, true};
            const size_t mask = _slots.size() - 1;
            size_t at = entry.hash & mask;
            bool add = true;
            for (; _slots[at] >= 0; at = (at + 1) & mask) {
                Entry& held = _entries[size_t(_slots[at])];
                if (held.hash == entry.hash && equal(nameOf(held), name)) {
                    (lastWins ? held : entry).found = false;
                    add = lastWins;
                    break;
                }
            }
            if (add)
                _slots[at] = int(_entries.size());
            _entries.push_back(entry);
        }
    }

    // The body of the name and its type, or null.
    const KhPDDBodyMap* find(const char* text, int* type) {
        const std::string_view name(text);
        const Entry* found = nullptr;
        if (_next < _entries.size() && _entries[_next].found &&
            equal(nameOf(_entries[_next]), name)) {
            found = &_entries[_next];
        } else {
            // The name in a copy with room after it, as the names of the table have it.
            std::vector<char> copy(name.size() + kPad);
            std::memcpy(copy.data(), name.data(), name.size());
            const size_t hash = hashOf(copy.data(), name.size());
            const size_t mask = _slots.size() - 1;
            for (size_t at = hash & mask; _slots[at] >= 0; at = (at + 1) & mask) {
                const Entry& held = _entries[size_t(_slots[at])];
                if (held.hash == hash && equal(nameOf(held), name)) {
                    found = &held;
                    break;
                }
            }
        }
        if (!found)
            return nullptr;
        _next = size_t(found - _entries.data()) + 1;
        *type = found->type;
        return _def->bodyMaps[found->body];
    }

private:
    struct Entry {
        size_t hash;
        size_t offset; // of the name in _names
        size_t length;
        int body; // index among the problem definition's bodies
        int type;
        bool found; // the body a lookup of its name finds
    };
    const KhProbDefData* _def;
    bool _noCase;
    // The names one after another, followed by kPad characters, so that they can be read eight
    // at a time.
    static constexpr size_t kPad = 8;
    std::vector<char> _names;
    size_t _used = 0; // up to the end of the last name
    std::vector<Entry> _entries;
    std::vector<int> _slots; // entry indices, -1 where empty
    size_t _next = 0;

    std::string_view nameOf(const Entry& e) const {
        return std::string_view(_names.data() + e.offset, e.length);
    }
    // One hash for both ways of comparing: bit 5 cleared makes the two cases of a letter alike
    // (and a few other pairs of characters, which the comparison tells apart). The n characters
    // at s are read eight at a time, with room for the last eight after them.
    static size_t hashOf(const char* s, size_t n) {
        uint64_t h = 14695981039346656037ull ^ n;
        for (size_t i = 0; i < n; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, s + i, sizeof word);
            if (n - i < 8)
                word &= ~uint64_t(0) >> (8 * (8 - (n - i)));
            h = (h ^ (word & 0xdfdfdfdfdfdfdfdfull)) * 0x9e3779b97f4a7c15ull;
            h ^= h >> 29;
        }
        return size_t(h);
    }
    bool equal(std::string_view a, std::string_view b) const {
        if (a.size() != b.size())
            return false;
        if (!_noCase)
            return a == b;
        for (size_t i = 0; i < a.size(); ++i)
            if (foldCase(a[i]) != foldCase(b[i]))
                return false;
        return true;
    }
};

// The type of a body's problem-definition body, found by name regardless of letter case, the
// first body of a name winning; 0 for a body the problem definition does not have.
int typeOf(BodyIndex& index, const KhBDBody& body) {
    int type = 0;
    if (!body.name.isNull())
        index.find(body.name.chars(), &type);
    return type;
}

// The type-one lengths are written with six decimals; a length too small for them would be
// written as zero, which the reader refuses, and is refused before anything is written. (A
// length that is zero in memory, as a new body has it, is written as it is.)
bool typeOneLengthsWritable(const KtDArray<KhBDBody*>& bodies, BodyIndex& index) {
    for (int i = 0; i < bodies.count(); ++i) {
        const KhBDBody* body = bodies[i];
        if (body->typeOneLength == 0 || !(typeOf(index, *body) & KhPDDBodyMap::kTypeOne))
            continue;
        if (KhFixedWritesAsZero(double(body->typeOneLength), 6)) {
            KtReportError("The type one vector length %g of body '%s' is written as zero and "
                          "cannot be read back.",
                          double(body->typeOneLength), body->name.charsOrEmpty());
            return false;
        }
    }
    return true;
}

// The decimals of a fixed text from the count of units of its last decimal: the whole part,
// the point and D digits.
template <int D> char* putUnits(char* out, uint64_t units) {
    uint64_t scale = 1;
    for (int i = 0; i < D; ++i)
        scale *= 10;
    out = std::to_chars(out, out + 24, units / scale).ptr;
    if (D == 0)
        return out;
    // The fraction below 10^9 in 32 bits, written from its end two digits at a time.
    static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                                 "31323334353637383940414243444546474849505152535455565758596061"
                                 "62636465666768697071727374757677787980818283848586878889909192"
                                 "93949596979899";
    uint32_t fraction = uint32_t(units % scale);
    *out = '.';
    int i = D;
    for (; i > 1; i -= 2) {
        std::memcpy(out + i - 1, kPairs + 2 * (fraction % 100), 2);
        fraction /= 100;
    }
    if (i == 1)
        out[1] = char('0' + fraction);
    return out + D + 1;
}

// Writes a float as "%.*f" writes it with 0 to 9 decimals, from its exact value m·2^e: the
// count of units of the last decimal, m·10^d·2^e, is rounded to nearest with ties to even, as
// printf rounds, and the sign is written for every negative value and zero. Null, with
// nothing written, for a value that is not finite or too large for the count to fit in 64
// bits.
char* fixedFloat(char* out, float value, int decimals) {
    static const uint64_t kTens[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> 23) & 0xFF;
    if (biased == 0xFF || decimals < 0 || decimals > 9)
        return nullptr;
    const uint64_t mantissa = biased ? (bits & 0x7FFFFFu) | 0x800000u : bits & 0x7FFFFFu;
    const int exponent = biased ? biased - 150 : -149;
    // Below 2^54: 24 bits of mantissa times at most 10^9.
    const uint64_t scaled = mantissa * kTens[decimals];
    uint64_t units = 0;
    if (exponent >= 0) {
        if (exponent > 9)
            return nullptr;
        units = scaled << exponent;
    } else if (exponent > -64) {
        const int shift = -exponent;
        units = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (units & 1)))
            ++units;
    }
    if (bits >> 31)
        *out++ = '-';
    switch (decimals) {
    case 0:
        return putUnits<0>(out, units);
    case 1:
        return putUnits<1>(out, units);
    case 2:
        return putUnits<2>(out, units);
    case 3:
        return putUnits<3>(out, units);
    case 4:
        return putUnits<4>(out, units);
    case 5:
        return putUnits<5>(out, units);
    case 6:
        return putUnits<6>(out, units);
    case 7:
        return putUnits<7>(out, units);
    case 8:
        return putUnits<8>(out, units);
    default:
        return putUnits<9>(out, units);
    }
}

// Writes `value` as "%f" writes it at `out`, which holds kKhFixedTextSize characters, and
// returns the end. A whole number (exact in a float below 2^24), as zeros and ones of a base
// matrix are, is written from its integer digits.
char* formatFixed(char* out, float value) {
    if (value == std::trunc(value) && std::fabs(value) < 16777216.0f) {
        if (std::signbit(value))
            *out++ = '-';
        out = std::to_chars(out, out + 16, long(std::fabs(value))).ptr;
        std::memcpy(out, ".000000", 7);
        return out + 7;
    }
    char* end = fixedFloat(out, value, 6);
    return end ? end : KhFormatFixed(out, value, 6);
}

// Writes `value` as "%g" writes it (six significant digits, trailing zeros dropped) at `out`,
// which holds kKhFixedTextSize characters, and returns the end. Values written without an
// exponent are formatted as fixed text with the decimals that leave six digits; the others
// go through to_chars, which gives the same text more slowly.
char* formatGeneral(char* out, float value) {
    if (value == 0) {
        if (std::signbit(value))
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    const double magnitude = std::fabs(value);
    if (magnitude < 1e6 && value == std::trunc(value)) {
        if (value < 0)
            *out++ = '-';
        return std::to_chars(out, out + 16, long(magnitude)).ptr;
    }
    // A first guess of the decimal exponent; the digits the fixed text gets settle it.
    int exponent = -5;
    static const double kPowers[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (double power : kPowers) {
        if (magnitude < power)
            break;
        ++exponent;
    }
    for (int attempt = 0; attempt < 4 && exponent >= -4 && exponent <= 5; ++attempt) {
        const int decimals = 5 - exponent;
        char* end = fixedFloat(out, value, decimals);
        if (!end)
            end = KhFormatFixed(out, value, decimals);
        // The significant digits: all of a whole part other than "0", else those of the
        // fraction from its first that is not zero.
        const char* first = out + (*out == '-' ? 1 : 0);
        const int whole = int(end - first) - (decimals > 0 ? decimals + 1 : 0);
        int digits = 0;
        if (whole > 1 || *first != '0') {
            digits = whole + decimals;
        } else {
            const char* p = decimals > 0 ? first + 2 : end;
            while (p != end && *p == '0')
                ++p;
            digits = int(end - p);
        }
        if (digits == 6) {
            if (exponent < 5) {
                while (end[-1] == '0')
                    --end;
                if (end[-1] == '.')
                    --end;
            }
            return end;
        }
        exponent += digits > 6 ? 1 : -1;
    }
    return std::to_chars(out, out + kKhFixedTextSize, double(value), std::chars_format::general, 6)
        .ptr;
}

// Text formatted in place into a buffer that goes to the stream whenever it fills, so that
// memory stays bounded and the stream sees few large writes.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& os) : _os(os), _buf(new char[kSize]), _p(_buf.get()) {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Where the next n characters go; done() takes the end of what was put there.
    char* room(size_t n) {
        if (size_t(_buf.get() + kSize - _p) < n)
            flush();
        return _p;
    }
    void done(char* end) { _p = end; }
    void text(const char* s, size_t n) {
        if (n > kSize / 2) {
            flush();
            _os.write(s, std::streamsize(n));
            return;
        }
        std::memcpy(room(n), s, n);
        _p += n;
    }
    void flush() {
        if (_p != _buf.get())
            _os.write(_buf.get(), std::streamsize(_p - _buf.get()));
        _p = _buf.get();
    }

private:
    static const size_t kSize = size_t(1) << 16;
    std::ostream& _os;
    std::unique_ptr<char[]> _buf;
    char* _p;
};

KhBodyDefInclude* includeAt(const Kt_DLListCursor& cursor) {
    return *static_cast<KhBodyDefInclude**>(cursor.data());
}

} // namespace

// ---- Header ----

bool KhBodyDefData::readHeader(std::istream& is) {
    char line[80];
    is.get(line, sizeof line, '\n');
    if (is.fail()) {
        KtReportError("Unable to read Header Identification.");
        return false;
    }
    skipLine(is);
    if (std::strncmp(line, kMagic, std::strlen(kMagic)) != 0) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    char marker = 0;
    double version = 0;
    is >> marker >> version;
    if (is.fail()) {
        KtReportError("Unable to read version number.");
        return false;
    }
    skipLine(is);
    if (std::floor(version) != kVersion) {
        KtReportError("Unsupported datafile version %.2f. Application uses version %.2f.",
                      double(float(version)), kVersion);
        return false;
    }
    return true;
}

// ---- The reader proper ----

void KhBodyDefData::read(std::istream& is, const KhProbDefData* def, const KtStr& suffix) {
    clear();
    if (!readHeader(is)) {
        KtReportErrorStr(KtStr("Not a valid ") + kMagic + ".");
        clear();
        return;
    }
    {
        // The counts and records are taken straight from the stream's buffer; the INCLUDE
        // section after them goes through the tag reader on the stream.
        KhRecordStream in(is);
        KhStreamCursor& counts = in.cursor();
        counts >> numCameras;
        counts.ignore(80, '\n');
        if (counts.good() && (numCameras < 0 || numCameras > kKhMaxCameras)) {
            KtReportError("Invalid number of cameras: %d.", numCameras);
            clear();
            return;
        }
        if (!_readBodies(in, def, suffix))
            return;
        for (int kind = 0; kind < 4; ++kind)
            if (!_readMarkers(in, kind))
                return;
    }
    readIncludes(is);
}

bool KhBodyDefData::_readBodies(KhRecordStream& in, const KhProbDefData* def, const KtStr& suffix) {
    int count = 0;
    if (!KhReadCount(in.cursor(), &count, "Unable to read number of bodies.",
                     "Invalid number of bodies: %d.")) {
        clear();
        return false;
    }
    in.cursor().ignore(80, '\n');

    // Names compare as C strings (up to a zero byte), as KtStr orders them; the last body of a
    // name wins.
    BodyIndex byName(def, false, true);
    const bool suffixed = !suffix.isNull() && suffix.length() > 0;

    KhCollected<KhBDBody> read;
    read.reserveFor(count);
    for (int j = 0; j < count; ++j) {
        auto fail = [&](const KtStr& text) {
            KtReportErrorStr(text);
            clear();
            return false;
        };
        // The name is read into the record, which the messages name it from.
        std::unique_ptr<KhBDBody> body(new KhBDBody);
        const KtStr& name = body->name;
        if (!readName(in, &body->name))
            return fail(KtStr().format("Unable to read body name of body #%d.", j + 1));

        static const int columns[4][3] = {{0, 4, 8}, {1, 5, 9}, {2, 6, 10}, {12, 13, 14}};
        for (int row = 0; row < 4; ++row) {
            float v[3];
            if (!readLine<3>(in, v))
                return fail(KtStr().format("Unable to read transformation row %d for '%s'.",
                                           row + 1, name.chars()));
            for (int c = 0; c < 3; ++c)
                body->base.m[columns[row][c]] = v[c];
        }

        int type = 0;
        const KhPDDBodyMap* map = suffixed ? byName.find((name + suffix).charsOrEmpty(), &type)
                                           : byName.find(name.charsOrEmpty(), &type);
        if (!map)
            return fail(KtStr("The base matrix for body '") + name + suffix +
                        "' is given, but there is no such body in the problem definition.");
        if (type & KhPDDBodyMap::kTypeOne) {
            float length = 0;
            if (!readLine<1>(in, &length, true))
                return fail(
                    KtStr().format("Unable to read vector length for '%s'.", map->name.chars()));
            if (length == 0)
                return fail(KtStr("Body '") + name + "' has a zero type one vector length.");
            body->typeOneLength = length;
        }
        if (type & (KhPDDBodyMap::kTypeOne | KhPDDBodyMap::kTypeTwo)) {
            float d[3];
            if (!readLine<3>(in, d))
                return fail(
                    KtStr().format("Unable to read vector direction for '%s'.", map->name.chars()));
            for (int c = 0; c < 3; ++c)
                body->typeOneDirection[c] = d[c];
        }
        read.add(body.release());
        if (KtPollCancel(j + 1)) {
            read.moveTo(bodies);
            return false;
        }
    }
    read.moveTo(bodies);
    return true;
}

bool KhBodyDefData::_readMarkers(KhRecordStream& in, int kind) {
    struct Section {
        KtDArray<KhBDMarker*>* markers;
        const char* countMessage;
        const char* countWhat;
        const char* idMessage;
        const char* positionMessage;
    };
    const Section sections[4] = {
        {&realMarkers, "Unable to read number of real points.", "real points",
         "Unable to read real marker number.", "Unable to read real position."},
        {&fixedMarkers, "Unable to read number of fixed markers.", "fixed markers",
         "Unable to read fixed marker number.", "Unable to read fixed marker position."},
        {&doubleMarkers, "Unable to read number of double markers.", "double markers",
         "Unable to read double marker number.", "Unable to read double marker position."},
        {&artificialMarkers, "Unable to read number of artificial markers.", "artificial markers",
         "Unable to read artificial marker number.", "Unable to read artificial marker position."},
    };
    const Section& section = sections[kind];
    bool isReal = kind == 0;
    bool isArtificial = kind == 3;

    int count = 0;
    if (!KhReadCount(in.cursor(), &count, section.countMessage,
                     (std::string("Invalid number of ") + section.countWhat + ": %d.").c_str())) {
        clear();
        return false;
    }
    if (isArtificial) {
        if (count > INT_MAX / 2) {
            KtReportError("Invalid number of artificial markers: %d.", count);
            clear();
            return false;
        }
        count *= 2;
    }
    in.cursor().ignore(80, '\n');

    KhCollected<KhBDMarker> read;
    read.reserveFor(count);
    for (int i = 0; i < count; ++i) {
        KhBDMarker m;
        if (!takeMarkerLine(in, &m)) {
            KhStreamCursor& general = in.cursor();
            general >> m.id;
            if (general.fail()) {
                KtReportError("%s", section.idMessage);
                clear();
                return false;
            }
            float position[3];
            if (!readFloats(general, position, 3)) {
                KtReportError("%s", section.positionMessage);
                clear();
                return false;
            }
            m.x = position[0];
            m.y = position[1];
            m.z = position[2];
            general.ignore(80, '\n');
        }
        if (isReal)
            for (int c = 0; c < numCameras && skipLine(in); ++c) {
            }
        read.add(new KhBDMarker(m));
        if (KtPollCancel(i + 1)) {
            read.moveTo(*section.markers);
            return false;
        }
    }
    read.moveTo(*section.markers);
    return true;
}

// ---- The INCLUDE section ----

void KhBodyDefData::readIncludes(std::istream& is) {
    std::vector<std::unique_ptr<KhBodyDefInclude>> fresh;
    for (;;) {
        const KtMessageMark before = KtDefaultMessageList.mark();
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList) ||
            KtDefaultMessageList.errorSince(before))
            return;
        if (tag.isNull())
            break;
        if (tag.compareNoCase("INCLUDE") != 0) {
            KtReportErrorStr(KtStr("Unexpected key word \"") + KtQuoteForMessage(tag) + "\".");
            return;
        }

        KtStr fileName;
        KtStr suffix("");
        KtISStream block(value.charsOrEmpty());
        for (;;) {
            KtStr key, text;
            bool isSimple = false;
            if (!KtReadTag(block, &key, &text, &isSimple, &KtDefaultMessageList))
                break;
            if (key.isNull()) {
                if (fileName.isNull())
                    KtReportError("No FILE_NAME specified.");
                break;
            }
            if (isSimple && key.compareNoCase("FILE_NAME") == 0) {
                fileName = text.expandedEnvPath();
            } else if (isSimple && key.compareNoCase("BODY_NAME_SUFFIX") == 0) {
                suffix = text;
            } else {
                KtReportErrorStr(KtStr("Unexpected key word \"") + KtQuoteForMessage(key) + "\".");
                break;
            }
        }
        if (KtDefaultMessageList.errorSince(before)) {
            KtReportErrorStr(KtStr("Unable to read ") + KtQuoteForMessage(tag) + " section.");
            return;
        }
        fresh.emplace_back(new KhBodyDefInclude{fileName, suffix});
    }
    clearIncludes();
    for (auto& entry : fresh)
        includes.append(entry.release());
}

// ---- Reading files and streams ----

void KhBodyDefData::readFile(const char* path, const KhProbDefData* def, bool resolve) {
    readFile(path, def, KtStr(""), resolve);
}

void KhBodyDefData::readFile(const char* path, bool resolve) {
    readFile(path, probDef, KtStr(""), resolve);
}

void KhBodyDefData::readFile(const char* path, const KhProbDefData* def, const KtStr& suffix,
                             bool resolve) {
    if (!KtCheckReadable(path, &KtDefaultMessageList))
        return;

    // A file that is already being resolved further out would include itself for ever.
    std::unique_ptr<KtIncludeChain::Entry> inChain;
    if (resolve) {
        const KtStr refusal = includeChain().refusal(
            path, {"The body definition '%s' includes itself.",
                   "Body definition includes are nested too deeply at '%s'."});
        if (!refusal.isNull()) {
            KtReportErrorStr(refusal);
            return;
        }
        inChain.reset(new KtIncludeChain::Entry(includeChain(), path));
    }

    KtCompIFStream is;
    is.refuseZeroBytes();
    is.open(path, &KtDefaultMessageList);
    if (!is.good()) {
        KtReportError("Unable to open model file '%s'.", path);
        return;
    }
    const KtMessageMark before = KtDefaultMessageList.mark();
    read(is, def, suffix);
    is.finish();
    if (KtDefaultMessageList.errorSince(before))
        KtReportError("Unable to read '%s'.", path);
    if (resolve)
        resolveIncludes(def);
}

void KhBodyDefData::read(std::istream& is, const KhProbDefData* def, bool resolve) {
    const KtMessageMark before = KtDefaultMessageList.mark();
    read(is, def, KtStr(""));
    if (KtDefaultMessageList.errorSince(before))
        return;
    if (resolve) {
        resolveIncludes(def);
        if (KtDefaultMessageList.errorSince(before))
            return;
    }
    checkBodyCount(bodies.count(), def);
}

void KhBodyDefData::read(std::istream& is, bool resolve) {
    read(is, probDef, resolve);
}

void KhBodyDefData::checkBodyCount(int count, const KhProbDefData* def) {
    int expected = 0;
    if (def)
        for (int i = 0; i < def->bodyMaps.count(); ++i)
            if (def->bodyMaps[i])
                ++expected;
    if (count == expected)
        return;
    void (*report)(const char*, ...) = mismatchIsError ? KtReportError : KtReportWarning;
    report("The number of bodies in this body def (%d) does not match the number of bodies in "
           "the given problem def (%d).",
           count, expected);
    report("The body def does not match the previously loaded problem def.");
}

bool KhBodyDefData::isModelFile(const char* path) {
    if (!KtCheckReadable(path, &KtDefaultMessageList))
        return false;
    KtCompIFStream is;
    is.open(path, &KtDefaultMessageList);
    if (!is.good()) {
        KtReportError("Unable to open model file '%s'.", path);
        return false;
    }
    const KtMessageMark before = KtDefaultMessageList.mark();
    bool result = readHeader(is);
    if (KtDefaultMessageList.errorSince(before)) {
        KtReportError("Error reading '%s'.", path);
        return false;
    }
    return result;
}

// ---- Includes ----

void KhBodyDefData::resolveIncludes(const KhProbDefData* def) {
    if (includes.count() == 0)
        return;
    std::vector<std::unique_ptr<KhBodyDefData>> included;
    std::vector<KtStr> suffixes;
    KtDLListReadCursor cursor(includes);
    for (; !cursor.atEnd(); cursor.next()) {
        const KhBodyDefInclude* entry = includeAt(cursor);
        if (!entry)
            continue;
        const KtMessageMark before = KtDefaultMessageList.mark();
        std::unique_ptr<KhBodyDefData> sub(new KhBodyDefData);
        KtStr suffix = entry->bodyNameSuffix.isNull() ? KtStr("") : entry->bodyNameSuffix;
        sub->readFile(entry->fileName.charsOrEmpty(), def, suffix, true);
        if (KtDefaultMessageList.errorSince(before)) {
            KtReportError("Unable to include sub-body def data.");
            return;
        }
        included.push_back(std::move(sub));
        suffixes.push_back(suffix);
    }

    KhBodyDefData result(*this);
    result.clearIncludes();
    for (size_t i = 0; i < included.size(); ++i) {
        KhBodyDefData merged;
        merged.setMerged(result, *included[i], KtStr(""), suffixes[i]);
        result = merged;
    }
    const KhProbDefData* owner = probDef;
    *this = result;
    probDef = owner;
}

void KhConcatMarkers(KtDArray<KhBDMarker*>& out, const KtDArray<KhBDMarker*>& first,
                     const KtDArray<KhBDMarker*>& second, int firstOffset, int secondOffset) {
    int n = 0;
    for (int i = 0; i < first.count() && n < out.count(); ++i, ++n) {
        out[n] = first[i] ? new KhBDMarker(*first[i]) : nullptr;
        if (out[n])
            out[n]->id += firstOffset;
    }
    for (int i = 0; i < second.count() && n < out.count(); ++i, ++n) {
        out[n] = second[i] ? new KhBDMarker(*second[i]) : nullptr;
        if (out[n])
            out[n]->id += secondOffset;
    }
}

void KhBodyDefData::setMerged(const KhBodyDefData& base, const KhBodyDefData& sub,
                              const KtStr& baseSuffix, const KtStr& subSuffix) {
    // Built apart first: base or sub may be this object.
    KhBodyDefData merged;
    const KhBodyDefData* parts[2] = {&base, &sub};
    const KtStr* partSuffixes[2] = {&baseSuffix, &subSuffix};
    for (int p = 0; p < 2; ++p) {
        const KtDArray<KhBDBody*>& from = parts[p]->bodies;
        for (int i = 0; i < from.count(); ++i) {
            if (!from[i]) {
                merged.bodies.append(nullptr);
                continue;
            }
            KhBDBody* body = new KhBDBody(*from[i]);
            if (!partSuffixes[p]->isNull())
                body->name = body->name + *partSuffixes[p];
            merged.bodies.append(body);
        }
    }
    int R = base.realMarkers.count(), F = base.fixedMarkers.count(), D = base.doubleMarkers.count(),
        A = base.artificialMarkers.count();
    int r = sub.realMarkers.count(), f = sub.fixedMarkers.count(), d = sub.doubleMarkers.count();
    const struct {
        KtDArray<KhBDMarker*> KhBodyDefData::*kind;
        int baseOffset;
        int subOffset;
    } kinds[] = {
        {&KhBodyDefData::realMarkers, 0, R},
        {&KhBodyDefData::fixedMarkers, r, R + F},
        {&KhBodyDefData::doubleMarkers, r + f, R + F + D},
        {&KhBodyDefData::artificialMarkers, r + f + d, R + F + D + A},
    };
    for (const auto& k : kinds) {
        KtDArray<KhBDMarker*>& out = merged.*k.kind;
        out.resize((base.*k.kind).count() + (sub.*k.kind).count());
        KhConcatMarkers(out, base.*k.kind, sub.*k.kind, k.baseOffset, k.subOffset);
    }
    const KhProbDefData* owner = probDef;
    *this = merged;
    probDef = owner;
    numCameras = 0;
}

// ---- Writing ----

const char* KhBodyDefNameProblem(const KtStr& name) {
    if (name.isNull() || name.length() == 0)
        return nullptr;
    const char* s = name.chars();
    const size_t n = size_t(name.length());
    // A line break or a zero byte ends the span early.
    if (std::strcspn(s, "\r\n") != n)
        return "holds a line break";
    // The reader trims the line it reads the name from.
    if (std::isspace(static_cast<unsigned char>(s[0])) ||
        std::isspace(static_cast<unsigned char>(s[n - 1])))
        return "begins or ends with a blank";
    return nullptr;
}

bool KhBodyDefData::checkWritable() const {
    if (numCameras < 0 || numCameras > kKhMaxCameras) {
        KtReportError("The number of cameras (%d) cannot be written to a body definition file.",
                      numCameras);
        return false;
    }
    for (int i = 0; i < bodies.count(); ++i) {
        const KhBDBody* body = bodies[i];
        if (!body) {
            KtReportError("Body #%d is missing and cannot be written.", i + 1);
            return false;
        }
        if (KhBodyDefNameProblem(body->name)) {
            KtReportError("The body name '%s' cannot be written to a body definition file.",
                          body->name.charsOrEmpty());
            return false;
        }
        bool finite = std::isfinite(body->typeOneLength);
        for (int k = 0; k < 16; ++k)
            finite = finite && std::isfinite(body->base.m[k]);
        for (int c = 0; c < 3; ++c)
            finite = finite && std::isfinite(body->typeOneDirection[c]);
        if (!finite) {
            KtReportError("Body '%s' holds a value that is not a finite number and cannot be "
                          "written.",
                          body->name.charsOrEmpty());
            return false;
        }
    }
    const KtDArray<KhBDMarker*>* kinds[] = {&realMarkers, &fixedMarkers, &doubleMarkers,
                                            &artificialMarkers};
    for (const KtDArray<KhBDMarker*>* markers : kinds) {
        for (int i = 0; i < markers->count(); ++i) {
            const KhBDMarker* m = (*markers)[i];
            if (!m) {
                KtReportError("A marker is missing and cannot be written.");
                return false;
            }
            if (!std::isfinite(m->x) || !std::isfinite(m->y) || !std::isfinite(m->z)) {
                KtReportError("Marker %d has a position that is not finite and cannot be written.",
                              m->id);
                return false;
            }
        }
    }
    if (artificialMarkers.count() % 2 != 0) {
        KtReportError("The body definition holds %d artificial markers; they must come in pairs.",
                      artificialMarkers.count());
        return false;
    }
    KtDLListReadCursor cursor(includes);
    for (; !cursor.atEnd(); cursor.next()) {
        const KhBodyDefInclude* entry = includeAt(cursor);
        if (!entry || entry->fileName.isNull()) {
            KtReportError("An INCLUDE entry has no file name.");
            return false;
        }
        KtStr path = entry->fileName;
        path.abbreviateEnvPath(KtDataDirVarName());
        if (KtTagValueProblem(path, KtTagValuePlace::LineInBlock)) {
            KtReportError("The INCLUDE file name '%s' cannot be written to a body definition file.",
                          path.chars());
            return false;
        }
        if (KtTagValueProblem(entry->bodyNameSuffix, KtTagValuePlace::LineInBlock)) {
            KtReportError("The body name suffix '%s' cannot be written to a body definition file.",
                          entry->bodyNameSuffix.chars());
            return false;
        }
    }
    return true;
}

bool KhBodyDefData::writeFile(const char* path, const KhProbDefData* def) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    if (!checkWritable())
        return false;
    BodyIndex index(def, true, false);
    if (!typeOneLengthsWritable(bodies, index))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList, {"Couldn't create file \"%s\".", nullptr},
                      [&](std::ostream& os) { return write(os, def); });
}

bool KhBodyDefData::write(std::ostream& os, const KhProbDefData* def) const {
    if (!checkWritable())
        return false;
    // Each body's type is looked up where its lines are written; the bodies come mostly in
    // the problem definition's order, which the index tries first.
    BodyIndex index(def, true, false);
    if (!typeOneLengthsWritable(bodies, index))
        return false;
    KtWriteDataFileHeader(os, kMagic, float(kVersion));
    // The lines are formatted into a buffer that goes to the stream whenever it fills; numbers
    // come out as printf's "%d", "%f" and "%g" give them.
    LineBuffer out(os);
    auto putInt = [&](char* p, int value) { return std::to_chars(p, p + 16, value).ptr; };
    auto putText = [](char* p, const char* text, size_t n) {
        std::memcpy(p, text, n);
        return p + n;
    };
    auto putRow = [&](const char* lead, const char* gap, float a, float b, float c) {
        const size_t gapSize = std::strlen(gap);
        char* p = out.room(3 * size_t(kKhFixedTextSize) + 16);
        p = putText(p, lead, std::strlen(lead));
        p = formatFixed(p, a);
        p = putText(p, gap, gapSize);
        p = formatFixed(p, b);
        p = putText(p, gap, gapSize);
        p = formatFixed(p, c);
        *p++ = '\n';
        out.done(p);
    };
    auto putCount = [&](int count, const char* rest) {
        char* p = putInt(out.room(64), count);
        out.done(putText(p, rest, std::strlen(rest)));
    };
    putCount(numCameras, "    ; # of cameras\n");
    putCount(bodies.count(), "    ; # of bodies\n");
    for (int i = 0; i < bodies.count(); ++i) {
        const KhBDBody& body = *bodies[i];
        out.text(" ", 1);
        const char* name = body.name.charsOrEmpty();
        out.text(name, std::strlen(name));
        out.text("\n", 1);
        const float* m = body.base.m;
        putRow("  ", "    ", m[0], m[4], m[8]);
        putRow("  ", "    ", m[1], m[5], m[9]);
        putRow("  ", "    ", m[2], m[6], m[10]);
        putRow("  ", "    ", m[12], m[13], m[14]);
        const int type = typeOf(index, body);
        if (type & KhPDDBodyMap::kTypeOne) {
            char* p = putText(out.room(size_t(kKhFixedTextSize) + 4), "  ", 2);
            p = formatFixed(p, body.typeOneLength);
            *p++ = '\n';
            out.done(p);
        }
        if (type & (KhPDDBodyMap::kTypeOne | KhPDDBodyMap::kTypeTwo))
            putRow("    ", "  ", body.typeOneDirection[0], body.typeOneDirection[1],
                   body.typeOneDirection[2]);
    }
    static const char kCameraLine[] = "       1         30      15.0\n";
    auto writeMarkers = [&](const KtDArray<KhBDMarker*>& markers, bool cameraLines) {
        for (int i = 0; i < markers.count(); ++i) {
            const KhBDMarker& mk = *markers[i];
            char* p = putInt(putText(out.room(3 * size_t(kKhFixedTextSize) + 32), "  ", 2), mk.id);
            for (float v : {mk.x, mk.y, mk.z})
                p = formatGeneral(putText(p, "   ", 3), v);
            *p++ = '\n';
            out.done(p);
            for (int c = 0; cameraLines && c < numCameras; ++c)
                out.text(kCameraLine, sizeof kCameraLine - 1);
        }
    };
    putCount(realMarkers.count(), "    ; # of real points\n");
    writeMarkers(realMarkers, true);
    putCount(fixedMarkers.count(), "    ; # of fixed points \n");
    writeMarkers(fixedMarkers, false);
    putCount(doubleMarkers.count(), "    ; # of double points\n");
    writeMarkers(doubleMarkers, false);
    putCount(artificialMarkers.count() / 2, "    ; # of artificial pairs\n");
    writeMarkers(artificialMarkers, false);
    out.flush();
    KtDLListReadCursor cursor(includes);
    for (; !cursor.atEnd(); cursor.next()) {
        const KhBodyDefInclude* entry = includeAt(cursor);
        KtStr path = entry->fileName;
        path.abbreviateEnvPath(KtDataDirVarName());
        os << "INCLUDE {\n  FILE_NAME: " << path << '\n';
        if (!entry->bodyNameSuffix.isNull())
            os << "  BODY_NAME_SUFFIX: " << entry->bodyNameSuffix << '\n';
        os << "}\n";
    }
    os.flush();
    return os.good();
}
