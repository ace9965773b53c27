// The limits file: the tagged form with its own two-line header and INCLUDE entries, the
// older untagged form of bare numbers, include resolution and the writers of both forms.
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "probdata/KhReadSection.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtIncludeChain.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

namespace {

// The untagged reader asks the cancel check after the 6th record, then after every 5th.
const KtCancelCadence kLimitsCancelCadence = {6, 5};

// At most this many characters of the untagged form's first line are skipped.
const int kFirstLineLength = 256;
// At most this many characters of the tagged form's magic line are read.
const int kMagicLineLength = 80;

// The failure test: the list's newest message is an error.
bool errorPending(const KtMessageList* list) {
    return list->newestIsError();
}

bool errorPending() {
    return errorPending(&KtDefaultMessageList);
}

// A tag compared regardless of letter case.
bool isWord(const KtStr& tag, const char* word) {
    return !tag.isNull() && strcasecmp(tag.chars(), word) == 0;
}

KtStr nonNull(const KtStr& text) {
    return text.isNull() ? KtStr("") : text;
}

// The ids met so far, for telling a repeated one: an open-addressing hash table of ints, so
// that a long file costs no allocation per record.
class IdSet {
public:
    // True when the id was not in the set yet.
    bool insert(int id) {
        if ((_count + 1) * 2 > _slots.size())
            _grow();
        size_t at = _slotOf(id);
        while (_used[at]) {
            if (_slots[at] == id)
                return false;
            at = (at + 1) & (_slots.size() - 1);
        }
        _used[at] = 1;
        _slots[at] = id;
        ++_count;
        return true;
    }

private:
    size_t _slotOf(int id) const {
        const unsigned long long h = (unsigned long long)(unsigned(id)) * 0x9E3779B97F4A7C15ULL;
        return size_t(h >> 32) & (_slots.size() - 1);
    }
    void _grow() {
        std::vector<int> slots;
        std::vector<char> used;
        slots.swap(_slots);
        used.swap(_used);
        // Four times the room at each step, so that a long file is hashed again only a few
        // times.
        _slots.assign(std::max<size_t>(256, slots.size() * 4), 0);
        _used.assign(_slots.size(), 0);
        _count = 0;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (used[i])
                insert(slots[i]);
        }
    }

    std::vector<int> _slots; // a power of two of them
    std::vector<char> _used;
    size_t _count = 0;
};

// The limits files being read with their includes resolved.
KtIncludeChain& includeChain() {
    static KtIncludeChain chain;
    return chain;
}

// ---- Parsing the blocks of the tagged form ----

// VALUE and WEIGHT of a LOWER, UPPER or GUIDE block.
struct LimitBlock {
    bool hasValue = false;
    float value = 0;
    bool hasWeight = false;
    float weight = 0;
};

// The limit of a variable from its LOWER, UPPER and GUIDE blocks as read.
KhSysVarLimit limitOf(int id, const LimitBlock& lower, const LimitBlock& upper,
                      const LimitBlock& guide) {
    KhSysVarLimit limit(id);
    if (lower.hasValue) {
        limit.mode |= KhSysVarLimit::kLower;
        limit.lower = lower.value;
        limit.lowerWeightGiven = lower.hasWeight;
        limit.lowerWeight = lower.hasWeight ? lower.weight : 0;
    }
    if (upper.hasValue) {
        limit.mode |= KhSysVarLimit::kUpper;
        limit.upper = upper.value;
        limit.upperWeightGiven = upper.hasWeight;
        limit.upperWeight = upper.hasWeight ? upper.weight : 0;
    }
    limit.guideValue = guide.hasValue ? guide.value : 0;
    limit.guideWeight = guide.hasWeight ? guide.weight : 0;
    return limit;
}

// Reads a finite float off the front of the text; "Invalid floating point value." also for a
// number that does not fit a float.
bool readFiniteFloat(KtStr text, float* value, KtMessageList* list) {
    float v = 0;
    if (!text.readFloat(&v, list))
        return false;
    if (!std::isfinite(v)) {
        KtError(list, "Invalid floating point value.");
        return false;
    }
    *value = v;
    return true;
}

// Reads an int off the front of the text; a number beyond the range of an int is invalid.
bool readIntInRange(KtStr& text, int* value, KtMessageList* list) {
    long v = 0;
    if (!text.readLong(&v, list))
        return false;
    if (v < INT_MIN || v > INT_MAX) {
        KtError(list, "Invalid integer value.");
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

bool parseLimitBlock(const KtStr& text, const char* name, bool idKnown, int id, LimitBlock* out,
                     KtMessageList* list) {
    const KtStr body = nonNull(text);
    KtISStream in(body.chars());
    LimitBlock block;
    for (;;) {
        KtStr tag, value;
        if (!KtReadTag(in, &tag, &value, nullptr, list))
            return false;
        if (tag.isNull())
            break;
        const bool isValue = isWord(tag, "VALUE");
        if (isValue || isWord(tag, "WEIGHT")) {
            float number = 0;
            if (!readFiniteFloat(nonNull(value), &number, list)) {
                const char* what = isValue ? "value" : "weight";
                if (idKnown)
                    KtError(list, "Unable to read %s for the %s of system variable %d.", what, name,
                            id);
                else
                    KtError(list, "Unable to read %s for the %s.", what, name);
                return false;
            }
            if (isValue) {
                block.hasValue = true;
                block.value = number;
            } else {
                block.hasWeight = true;
                block.weight = number;
            }
            continue;
        }
        KtError(list, "Unexpected key word \"%s\".", tag.chars());
        return false;
    }
    if (errorPending(list))
        return false;
    *out = block;
    return true;
}

bool parseVariable(const KtStr& text, KhSysVarLimit* out, KtMessageList* list) {
    const KtStr body = nonNull(text);
    KtISStream in(body.chars());
    bool idRead = false;
    int id = 0;
    LimitBlock lower, upper, guide;
    for (;;) {
        KtStr tag, value;
        if (!KtReadTag(in, &tag, &value, nullptr, list))
            return false;
        if (tag.isNull())
            break;
        if (isWord(tag, "ID")) {
            if (idRead) {
                KtError(list, "Id specified more than once for system variable id %d.", id);
                return false;
            }
            KtStr number = nonNull(value);
            if (!readIntInRange(number, &id, list)) {
                KtError(list, "Unable to read value for id.");
                return false;
            }
            number.trimLeading();
            number.trimTrailing();
            if (number.length() != 0) {
                KtError(list, "Unexpected data after the value of id.");
                return false;
            }
            idRead = true;
        } else if (isWord(tag, "LOWER")) {
            if (!parseLimitBlock(value, "lower limit", idRead, id, &lower, list))
                return false;
        } else if (isWord(tag, "UPPER")) {
            if (!parseLimitBlock(value, "upper limit", idRead, id, &upper, list))
                return false;
        } else if (tag == "GUIDE") {
            if (!parseLimitBlock(value, "guide", idRead, id, &guide, list))
                return false;
        }
        // Any other entry is skipped.
    }
    if (!idRead) {
        KtError(list, "Id not specified for limits.");
        return false;
    }
    KhSysVarLimit limit = limitOf(id, lower, upper, guide);
    if (limit.mode == KhSysVarLimit::kBoth && limit.lower > limit.upper) {
        KtError(list, "Lower limit is greater than upper limit for system variable %d", id);
        return false;
    }
    *out = limit;
    return true;
}

// Parses an INCLUDE block into an entry; false with the messages on the list.
bool parseInclude(const KtStr& text, KhSysVarLimitsInclude* out, KtMessageList* list) {
    const KtStr body = nonNull(text);
    KtISStream in(body.chars());
    KhSysVarLimitsInclude entry;
    bool haveName = false;
    // The block ends at its last entry or at the first entry in error; either way a block
    // without a file name is reported as such.
    for (;;) {
        KtStr tag, value;
        if (!KtReadTag(in, &tag, &value, nullptr, list))
            break;
        if (tag.isNull())
            break;
        if (isWord(tag, "FILE_NAME")) {
            entry.fileName = nonNull(value);
            entry.fileName.expandEnvPath();
            haveName = true;
        } else if (isWord(tag, "SYSTEM_VARIABLE_ID_OFFSET")) {
            KtStr number = nonNull(value);
            int offset = 0;
            if (!readIntInRange(number, &offset, list) || errorPending(list)) {
                KtError(list, "Invalid value for %s.", tag.chars());
                break;
            }
            entry.offset = offset;
        } else {
            KtError(list, "Unexpected key word \"%s\".", tag.chars());
            break;
        }
    }
    if (!haveName)
        KtError(list, "No FILE_NAME specified.");
    if (errorPending(list)) {
        KtError(list, "Unable to read INCLUDE section.");
        return false;
    }
    *out = entry;
    return true;
}

// The closing messages of a file that is no limits file, after the cause.
void reportNotALimitsFile(KtMessageList* list) {
    KtError(list, "Unable to validate datafile header.");
    KtError(list, "Not a valid Kyn System Variable Limits File.");
}

// Reads and checks the header onto the given list.
bool readHeaderLines(std::istream& is, float* version, KtMessageList* list) {
    bool ok = false;
    char line[kMagicLineLength + 2] = {0};
    float fileVersion = 0;
    is.getline(line, kMagicLineLength + 1);
    if (is.fail()) {
        KtError(list, "Error reading file.");
    } else if (std::strncmp(line, KhSysVarLimits::kMagic, std::strlen(KhSysVarLimits::kMagic)) !=
               0) {
        KtError(list, "Invalid datafile header id.");
    } else {
        is.get();
        if (!(is >> fileVersion)) {
            KtError(list, "Unable to read datafile version number.");
        } else if (std::floor(fileVersion) != std::floor(KhSysVarLimits::kVersion)) {
            KtError(list, "Unsupported datafile version %.2f.  Application uses version %.2f.",
                    double(fileVersion), double(KhSysVarLimits::kVersion));
        } else {
            ok = true;
        }
    }
    if (!ok) {
        reportNotALimitsFile(list);
        return false;
    }
    if (version)
        *version = fileVersion;
    return true;
}

void deleteAll(std::vector<KhSysVarLimit*>& records) {
    for (KhSysVarLimit* record : records)
        delete record;
    records.clear();
}

void deleteAll(std::vector<KhSysVarLimitsInclude*>& entries) {
    for (KhSysVarLimitsInclude* entry : entries)
        delete entry;
    entries.clear();
}

// ---- The tagged form read from memory ----
//
// The entries of the tagged form as the writer lays them out, and as most people edit them,
// are taken straight from the file's text: each line is looked at once, and nothing is copied.
// Whatever this reader is not sure to take exactly as the tag reader would (carriage returns,
// zero bytes, backslashes, lines without ':' or '{', other nesting, INCLUDE entries, values
// it cannot read, any error) ends it before that entry, and the tag reader reads the rest: so
// every message comes from the tag reader, and the result is the same either way. The text
// is taken from the stream only as far as the entries need it, so that what the stream reports
// on its way (a zero byte, a failing filter) comes where the tag reader would have met it.

// The stream's text taken so far. More is taken a buffer-full at a time, and a new buffer is
// asked for only when everything before it was needed.
class StreamText {
public:
    explicit StreamText(std::istream& is) : _buf(is.good() ? is.rdbuf() : nullptr) {}

    const char* data() const { return _text.data(); }
    size_t size() const { return _text.size(); }
    // False at the end of the stream.
    bool more() {
        typedef std::char_traits<char> Traits;
        if (!_buf || Traits::eq_int_type(_buf->sgetc(), Traits::eof())) {
            _buf = nullptr;
            return false;
        }
        const std::streamsize n = std::max<std::streamsize>(_buf->in_avail(), 1);
        const size_t at = _text.size();
        _text.resize(at + size_t(n));
        _text.resize(at + size_t(std::max<std::streamsize>(_buf->sgetn(&_text[at], n), 0)));
        return true;
    }
    // Whether `at` is the end of the whole text.
    bool atEnd(size_t at) {
        while (at >= _text.size()) {
            if (!more())
                return true;
        }
        return false;
    }
    // What is not taken yet; null once the end was met.
    std::streambuf* rest() const { return _buf; }

private:
    std::streambuf* _buf;
    std::string _text;
};

// Reads the text taken from the memory buffer first, then what the stream still holds.
class JoinedBuf : public std::streambuf {
public:
    JoinedBuf(const char* begin, const char* end, std::streambuf* rest) : _rest(rest) {
        char* b = const_cast<char*>(begin);
        setg(b, b, const_cast<char*>(end));
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (!_rest || traits_type::eq_int_type(_rest->sgetc(), traits_type::eof()))
            return traits_type::eof();
        std::streamsize n = std::min<std::streamsize>(
            std::max<std::streamsize>(_rest->in_avail(), 1), std::streamsize(sizeof _chunk));
        n = _rest->sgetn(_chunk, n);
        if (n <= 0)
            return traits_type::eof();
        setg(_chunk, _chunk, _chunk + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::streambuf* _rest;
    char _chunk[4096];
};

// A piece of the text.
struct View {
    const char* begin;
    const char* end;

    bool empty() const { return begin == end; }
    bool is(const char* word) const {
        const size_t n = std::strlen(word);
        return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
    }
    // A tag compared regardless of letter case; `word` is in capitals.
    bool isWord(const char* word) const {
        const char* c = begin;
        for (; c != end && *word; ++c, ++word) {
            if (*c != *word && !(*c >= 'a' && *c <= 'z' && *c - 'a' + 'A' == *word))
                return false;
        }
        return c == end && !*word;
    }
};

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The blanks KtStr trims.
inline bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

View trimmed(const char* begin, const char* end) {
    while (begin != end && isTrimmed(*begin))
        ++begin;
    while (end != begin && isTrimmed(end[-1]))
        --end;
    return {begin, end};
}

// One line of the text, its line feed not included; the pointers hold until more text is
// taken.
struct Line {
    const char* begin;
    const char* end;
    size_t next;       // where the next line starts
    const char* colon; // the first ':', or null
    const char* brace; // the first '{', or null
    bool ended;        // a line feed ends it
    bool plain;        // no carriage return, zero byte or backslash, and not overly long; when
                       // false the other fields are not set
};

// Lines longer than this are left to the tag reader, which caps them.
const size_t kLongestPlainLine = size_t(1) << 20;

// What lineAt looks for in a line, by character.
enum : unsigned char { kOrdinary, kLineFeed, kNotPlain, kColon, kBrace };

struct CharKinds {
    unsigned char kind[256] = {};
    CharKinds() {
        kind[size_t('\n')] = kLineFeed;
        kind[size_t('\r')] = kind[0] = kind[size_t('\\')] = kNotPlain;
        kind[size_t(':')] = kColon;
        kind[size_t('{')] = kBrace;
    }
};

#if defined(__SSE2__)
// The characters lineAt looks for among the sixteen at `p`, one bit each, the first lowest.
inline unsigned soughtMask(const char* p) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('\n')),
                                                   _mm_cmpeq_epi8(chars, _mm_set1_epi8('\r'))),
                                      _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_setzero_si128()),
                                                   _mm_cmpeq_epi8(chars, _mm_set1_epi8('\\'))));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8(':')),
                                       _mm_cmpeq_epi8(chars, _mm_set1_epi8('{')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(ends, marks)));
}
#endif

// Whether the line at `at` is a '}' with something other than a comment after it: the tag
// reader reports such a line at that character and takes nothing more of the stream, so the
// line is judged there too, before more text is taken than the tag reader would take.
bool closedWithTrailer(StreamText& text, size_t at) {
    // Most lines are told apart by the first character after their indentation, which the
    // text taken mostly holds already.
    const char* const data = text.data();
    size_t i = at;
    while (i < text.size() && isBlank(data[i]))
        ++i;
    if (i < text.size() && data[i] != '}')
        return false;
    while (!text.atEnd(i) && isBlank(text.data()[i]))
        ++i;
    if (text.atEnd(i) || text.data()[i] != '}')
        return false;
    ++i;
    while (!text.atEnd(i) && isBlank(text.data()[i]))
        ++i;
    if (text.atEnd(i))
        return false;
    const char c = text.data()[i];
    return c != '#' && c != '\n';
}

// The line that starts at `at`, which lies before the end of the text; takes more text until
// the line is whole. A line closed by '}' with other text after it is left to the tag reader
// (not plain) as soon as that text begins.
Line lineAt(StreamText& text, size_t at) {
    static const CharKinds kinds;
    Line line{nullptr, nullptr, 0, nullptr, nullptr, false, true};
    if (closedWithTrailer(text, at)) {
        line.plain = false;
        return line;
    }
    size_t colon = 0, brace = 0; // one after the character, 0 for none
    // What the character at `i` means for the line; false when it ends the line or makes it
    // one that is not plain.
    auto goesOn = [&](size_t i, unsigned char kind) {
        if (kind == kLineFeed)
            return false;
        if (kind == kNotPlain) {
            line.plain = false;
            return false;
        }
        if (kind == kColon && colon == 0)
            colon = i + 1;
        else if (kind == kBrace && brace == 0)
            brace = i + 1;
        return true;
    };
    size_t c = at;
    for (;;) {
        const size_t limit = std::min(text.size(), at + kLongestPlainLine);
        const char* data = text.data();
        bool stopped = false;
#if defined(__SSE2__)
        // Sixteen characters at a time, the sought ones among them in order.
        for (; !stopped && c + 16 <= limit; c += 16) {
            for (unsigned mask = soughtMask(data + c); mask != 0; mask &= mask - 1) {
                const size_t i = c + size_t(__builtin_ctz(mask));
                if (!goesOn(i, kinds.kind[static_cast<unsigned char>(data[i])])) {
                    c = i;
                    stopped = true;
                    break;
                }
            }
            if (stopped)
                break;
        }
#endif
        for (; !stopped && c < limit; ++c) {
            const unsigned char kind = kinds.kind[static_cast<unsigned char>(data[c])];
            if (kind != kOrdinary && !goesOn(c, kind))
                break;
        }
        if (!line.plain)
            return line;
        if (c < text.size() && text.data()[c] == '\n') {
            line.ended = true;
            break;
        }
        if (c - at >= kLongestPlainLine) {
            line.plain = false;
            return line;
        }
        if (!text.more())
            break;
    }
    const char* data = text.data();
    line.begin = data + at;
    line.end = data + c;
    line.next = line.ended ? c + 1 : c;
    line.colon = colon ? data + colon - 1 : nullptr;
    line.brace = brace ? data + brace - 1 : nullptr;
    return line;
}

// What a line of a block is, once its indentation is skipped.
enum class BlockLine { kSkipped, kClose, kOpen, kEntry, kOther };

// Classifies a plain line inside a block: empty and comment lines are skipped; "}" (with
// blanks or a comment after it) closes; "TAG {" (with blanks or a comment after it, no ':' in
// the line) opens, "TAG: value" is an entry. `tag` and `value` are set for the last two.
BlockLine blockLine(const Line& line, View* tag, View* value) {
    const char* s = line.begin;
    while (s != line.end && isBlank(*s))
        ++s;
    if (s == line.end || *s == '#')
        return line.ended ? BlockLine::kSkipped : BlockLine::kOther;
    if (*s == '}') {
        const char* c = s + 1;
        while (c != line.end && isBlank(*c))
            ++c;
        return c == line.end || *c == '#' ? BlockLine::kClose : BlockLine::kOther;
    }
    if (!line.ended)
        return BlockLine::kOther;
    const char* colon = line.colon;
    const char* brace = line.brace;
    if (brace) {
        if (colon)
            return BlockLine::kOther;
        const char* c = brace + 1;
        while (c != line.end && isBlank(*c))
            ++c;
        if (c != line.end && *c != '#')
            return BlockLine::kOther;
        *tag = trimmed(s, brace);
        return BlockLine::kOpen;
    }
    if (!colon)
        return BlockLine::kOther;
    *tag = trimmed(s, colon);
    *value = trimmed(colon + 1, line.end);
    return BlockLine::kEntry;
}

// The value of a VALUE or WEIGHT entry: a decimal number at the front of the text, as strtod
// reads it, that a float holds. Hexadecimal, infinities and anything in error are refused.
bool plainFloat(const View& value, float* out) {
    const char* first = value.begin;
    const char* c = first;
    if (c != value.end && (*c == '+' || *c == '-'))
        ++c;
    if (c == value.end || !((*c >= '0' && *c <= '9') || *c == '.'))
        return false;
    if (*c == '0' && c + 1 != value.end && (c[1] == 'x' || c[1] == 'X'))
        return false;
    if (*first == '+')
        ++first;
    // A short decimal that makes up the number is taken exactly, as from_chars takes it: it
    // is the whole value (most often), or is followed by a character that cannot go on with it.
    double v = 0;
    if (!KhShortDecimal(value.begin, value.end, &v)) {
        const char* last = c;
        while (last != value.end && ((*last >= '0' && *last <= '9') || *last == '.'))
            ++last;
        const bool exponent = last != value.end && (*last == 'e' || *last == 'E');
        if (exponent || !KhShortDecimal(value.begin, last, &v)) {
            const std::from_chars_result r = std::from_chars(first, value.end, v);
            if (r.ec != std::errc() || r.ptr == first)
                return false;
        }
    }
    const float f = float(v);
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}

// The whole value is a decimal int.
bool plainInt(const View& value, int* out) {
    const char* first = value.begin;
    if (first != value.end && *first == '+')
        ++first;
    if (first == value.end || (first != value.begin && !(*first >= '0' && *first <= '9')))
        return false;
    int v = 0;
    const std::from_chars_result r = std::from_chars(first, value.end, v);
    if (r.ec != std::errc() || r.ptr != value.end)
        return false;
    *out = v;
    return true;
}

// The inside of a LOWER, UPPER or GUIDE block, from the line after its opening line; moves
// *at past its closing line.
bool plainLimitBlock(StreamText& text, size_t* at, LimitBlock* out) {
    LimitBlock block;
    for (;;) {
        if (text.atEnd(*at))
            return false;
        const Line line = lineAt(text, *at);
        if (!line.plain)
            return false;
        View tag{}, value{};
        const BlockLine kind = blockLine(line, &tag, &value);
        if (kind == BlockLine::kSkipped) {
            *at = line.next;
            continue;
        }
        // A nested block closed by the end of the text is left unclosed.
        if (kind == BlockLine::kClose && line.ended) {
            *at = line.next;
            *out = block;
            return true;
        }
        if (kind != BlockLine::kEntry)
            return false;
        const bool isValue = tag.isWord("VALUE");
        if (!isValue && !tag.isWord("WEIGHT"))
            return false;
        float number = 0;
        if (!plainFloat(value, &number))
            return false;
        (isValue ? block.hasValue : block.hasWeight) = true;
        (isValue ? block.value : block.weight) = number;
        *at = line.next;
    }
}

// A VARIABLE block, from the line after its opening line; moves *at past its closing line.
bool plainVariable(StreamText& text, size_t* at, KhSysVarLimit* out) {
    bool idRead = false;
    int id = 0;
    LimitBlock lower, upper, guide;
    for (;;) {
        if (text.atEnd(*at))
            return false;
        const Line line = lineAt(text, *at);
        if (!line.plain)
            return false;
        View tag{}, value{};
        const BlockLine kind = blockLine(line, &tag, &value);
        *at = line.next;
        if (kind == BlockLine::kSkipped)
            continue;
        if (kind == BlockLine::kClose)
            break;
        if (kind == BlockLine::kOpen) {
            LimitBlock* block = tag.isWord("LOWER")   ? &lower
                                : tag.isWord("UPPER") ? &upper
                                : tag.is("GUIDE")     ? &guide
                                                      : nullptr;
            if (!block || !plainLimitBlock(text, at, block))
                return false;
            continue;
        }
        if (kind != BlockLine::kEntry)
            return false;
        if (tag.isWord("ID")) {
            if (idRead || !plainInt(value, &id))
                return false;
            idRead = true;
        } else if (tag.isWord("LOWER") || tag.isWord("UPPER") || tag.is("GUIDE")) {
            return false;
        }
        // Any other entry is skipped.
    }
    if (!idRead)
        return false;
    KhSysVarLimit limit = limitOf(id, lower, upper, guide);
    if (limit.mode == KhSysVarLimit::kBoth && limit.lower > limit.upper)
        return false;
    *out = limit;
    return true;
}

// What the tagged reader has gathered so far.
struct TaggedContents {
    std::vector<KhSysVarLimit*> records;
    std::vector<KhSysVarLimitsInclude*> entries;
    IdSet ids;
    bool quadratic = true;
};

// Reads the entries at the front of the text that need no tag reader, from *at; leaves *at
// where it stopped: at the end of the text, or at the start of the first entry left to the
// tag reader. False, with *at at the end of the entry, when the stream reported an error
// while the entry was read: the tag reader would stop there.
bool readPlainEntries(StreamText& text, size_t* at, TaggedContents* contents,
                      const KtMessageList* list) {
    while (!text.atEnd(*at)) {
        const Line line = lineAt(text, *at);
        if (!line.plain)
            return true;
        const View trimmedLine = trimmed(line.begin, line.end);
        if (trimmedLine.empty() || *trimmedLine.begin == '#') {
            *at = line.next;
            continue;
        }
        // Blanks are no ':' or '{': the first of the line is the first of its text.
        size_t next = line.next;
        if (line.colon) {
            if (!trimmed(trimmedLine.begin, line.colon).is("GUIDE_WEIGHT_SCALE"))
                return true;
            contents->quadratic = trimmed(line.colon + 1, trimmedLine.end).is("quadratic");
        } else {
            if (!line.brace || !trimmed(trimmedLine.begin, line.brace).isWord("VARIABLE"))
                return true;
            const View rest = trimmed(line.brace + 1, trimmedLine.end);
            if (!rest.empty() && *rest.begin != '#')
                return true;
            KhSysVarLimit limit;
            if (!plainVariable(text, &next, &limit) || !contents->ids.insert(limit.id))
                return true;
            contents->records.push_back(new KhSysVarLimit(limit));
        }
        *at = next;
        if (errorPending(list))
            return false;
    }
    return true;
}

// ---- Writing ----

KhSysVarLimit* recordAt(const Kt_DLListCursor& cursor) {
    return *static_cast<KhSysVarLimit* const*>(cursor.data());
}

const KhSysVarLimitsInclude* includeAt(const Kt_DLListCursor& cursor) {
    return *static_cast<const KhSysVarLimitsInclude* const*>(cursor.data());
}

// Records that carry nothing the tagged form would hold are not written to it.
bool writtenTagged(const KhSysVarLimit& limit) {
    return !(limit.mode == 0 && limit.guideValue == 0 && limit.guideWeight == 0);
}

// The text of a file being written, handed to the stream in blocks of about 32 KiB: the
// numbers are formatted straight into it and the stream is called once per block.
class FileText {
public:
    explicit FileText(std::ostream& os) : _os(os) { _text.reserve(kBlock + 512); }

    void put(const char* text) { _text.append(text); }
    void put(const char* text, size_t n) { _text.append(text, n); }
    // "%d", or "%3d" when a width is given.
    void putInt(int value, int width = 0) {
        char text[16];
        putPadded(text, std::to_chars(text, text + sizeof text, value).ptr, width);
    }
    // "%g": general notation with six significant digits, whatever the stream's format.
    void putGeneral(float value) {
        char text[64];
        putPadded(
            text,
            std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6)
                .ptr,
            0);
    }
    // "%*.4f".
    void putFixed4(float value, int width = 0) {
        char text[kKhFixedTextSize];
        put(text, size_t(KhFormatFixed(text, double(value), 4, width) - text));
    }
    // Ends a line; a full block goes to the stream.
    void endLine() {
        _text.push_back('\n');
        if (_text.size() >= kBlock)
            flush();
    }
    void flush() {
        _os.write(_text.data(), std::streamsize(_text.size()));
        _text.clear();
    }

private:
    static const size_t kBlock = 32768;

    void putPadded(const char* text, const char* end, int width) {
        const int length = int(end - text);
        if (width > length)
            _text.append(size_t(width - length), ' ');
        _text.append(text, size_t(length));
    }

    std::ostream& _os;
    std::string _text;
};

// A LOWER, UPPER or GUIDE block of the tagged form, its WEIGHT line only when there is one to
// write: with four decimals, or in general notation when fixedWeight is false.
void putLimitBlock(FileText& out, const char* name, float value, bool hasWeight, float weight,
                   bool fixedWeight) {
    out.put("  ");
    out.put(name);
    out.put(" {\n    VALUE: ");
    out.putGeneral(value);
    out.endLine();
    if (hasWeight) {
        out.put("    WEIGHT: ");
        if (fixedWeight)
            out.putFixed4(weight);
        else
            out.putGeneral(weight);
        out.endLine();
    }
    out.put("  }");
    out.endLine();
}

// The file name as written: a path inside the data directory as "$" + its variable name.
KtStr writtenName(const KhSysVarLimitsInclude& entry) {
    KtStr name = nonNull(entry.fileName);
    name.abbreviateEnvPath(KtDataDirVarName());
    return name;
}

bool finiteLimits(const KhSysVarLimit& limit, bool withWeightsAndGuide) {
    if (limit.hasLower() && !std::isfinite(limit.lower))
        return false;
    if (limit.hasUpper() && !std::isfinite(limit.upper))
        return false;
    if (!withWeightsAndGuide)
        return true;
    if (limit.hasLower() && limit.lowerWeightGiven && !std::isfinite(limit.lowerWeight))
        return false;
    if (limit.hasUpper() && limit.upperWeightGiven && !std::isfinite(limit.upperWeight))
        return false;
    return std::isfinite(limit.guideValue) && std::isfinite(limit.guideWeight);
}

} // namespace

const char* KhSysVarLimitWeightProblem(float weight) {
    if (!std::isfinite(weight))
        return "is not a finite number";
    if (weight == 0)
        return nullptr;
    if (!KhFixedWritesAsZero(double(weight), 4))
        return nullptr;
    return "is nearer to 0 than the 4 decimals the file keeps, which would write it as 0";
}

namespace {

// Refuses, with an error on the default list, a set whose file form its reader would reject
// or could not hold.
bool checkWritable(const KhSysVarLimits& set, bool tagged) {
    IdSet ids;
    for (KtDLListReadCursor c(set.limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        if (!limit || (tagged && !writtenTagged(*limit)))
            continue;
        if (limit->mode < 0 || limit->mode > 3) {
            KtReportError("Invalid limit mode of %d.", limit->mode);
            return false;
        }
        if (!finiteLimits(*limit, tagged)) {
            KtReportError("The limits of system variable %d are not finite numbers.", limit->id);
            return false;
        }
        // A weight written with 4 decimals as 0 would come back as 0.
        const bool lowerWeightLost = tagged && limit->hasLower() && limit->lowerWeightGiven &&
                                     KhSysVarLimitWeightProblem(limit->lowerWeight);
        const bool upperWeightLost = tagged && limit->hasUpper() && limit->upperWeightGiven &&
                                     KhSysVarLimitWeightProblem(limit->upperWeight);
        if (lowerWeightLost || upperWeightLost) {
            KtReportError("The %s limit weight of system variable %d cannot be written: it %s.",
                          lowerWeightLost ? "lower" : "upper", limit->id,
                          KhSysVarLimitWeightProblem(lowerWeightLost ? limit->lowerWeight
                                                                     : limit->upperWeight));
            return false;
        }
        if (limit->mode == KhSysVarLimit::kBoth && limit->lower > limit->upper) {
            if (tagged)
                KtReportError("Lower limit is greater than upper limit for system variable %d",
                              limit->id);
            else
                KtReportError("The lower limit for var id %d is greater than the upper limit.",
                              limit->id);
            return false;
        }
        if (!ids.insert(limit->id)) {
            KtReportError("Sys var id %d cannot have more than one set of limits.", limit->id);
            return false;
        }
    }
    if (!tagged)
        return true;
    for (KtDLListReadCursor c(set.includes); !c.atEnd(); c.next()) {
        const KhSysVarLimitsInclude* entry = includeAt(c);
        if (!entry)
            continue;
        const KtStr name = writtenName(*entry);
        // Written as an entry of the INCLUDE block: it must read back as it stands.
        if (KtTagValueProblem(name, KtTagValuePlace::LineInBlock)) {
            KtReportError("The include file name \"%s\" cannot be written to a limits file.",
                          name.chars());
            return false;
        }
    }
    return true;
}

} // namespace

// ---- Reading ----

bool KhSysVarLimits::readFile(const char* path, bool resolve) {
    if (!path) {
        KtReportError("Unable to open limit data file \"%s\".", "");
        return false;
    }
    if (!KtCheckReadableCompressed(path, &KtDefaultMessageList))
        return false;
    KtCompIFStream is;
    is.refuseZeroBytes();
    is.open(path, &KtDefaultMessageList);
    if (!is.is_open() || !is) {
        KtReportError("Unable to open limit data file \"%s\".", path);
        return false;
    }
    bool complete;
    {
        KtIncludeChain::Entry reading(includeChain(), path);
        complete = read(is, resolve, &KtDefaultMessageList);
        complete = is.finish() && complete;
    }
    is.close();
    if (errorPending()) {
        KtReportError("Unable to read limit data file \"%s\".", path);
        return false;
    }
    return complete;
}

bool KhSysVarLimits::read(std::istream& is, bool resolve, KtMessageList* list) {
    list = KtListOrDefault(list);
    const int first = is.peek();
    const bool complete = first == kMagic[0] ? readTagged(is, list) : readUntagged(is, list);
    if (!complete || errorPending(list))
        return false;
    if (resolve)
        return resolveIncludes();
    return true;
}

bool KhSysVarLimits::readHeader(std::istream& is, float* version) {
    return readHeaderLines(is, version, &KtDefaultMessageList);
}

bool KhSysVarLimits::readFileVersion(const char* path, float* version) {
    if (!path || !KtCheckReadableCompressed(path, &KtDefaultMessageList))
        return false;
    KtCompIFStream is;
    is.open(path, &KtDefaultMessageList);
    if (!is.is_open() || !is) {
        KtReportError("Unable to open limit data file '%s'.", path);
        return false;
    }
    return readHeader(is, version);
}

bool KhSysVarLimits::readTagged(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    if (!readHeaderLines(is, nullptr, list))
        return false;
    TaggedContents contents;
    std::vector<KhSysVarLimit*>& records = contents.records;
    std::vector<KhSysVarLimitsInclude*>& entries = contents.entries;
    auto fail = [&]() {
        deleteAll(records);
        deleteAll(entries);
        return false;
    };
    StreamText text(is);
    size_t at = 0;
    // Numbers are read as the C library reads them only where its decimal point is '.'.
    if (!errorPending(list) && *std::localeconv()->decimal_point == '.' &&
        !readPlainEntries(text, &at, &contents, list))
        return fail();
    // The tag reader reads what is left: the rest of the text taken, then the stream.
    JoinedBuf rest(text.data() + at, text.data() + text.size(), text.rest());
    std::istream in(&rest);
    for (;;) {
        KtStr tag, value;
        const bool ok = KtReadTag(in, &tag, &value, nullptr, list);
        if (!ok || errorPending(list))
            return fail();
        if (tag.isNull())
            break;
        if (isWord(tag, "VARIABLE")) {
            if (!entries.empty()) {
                KtError(list, "%s cannot be after a INCLUDE section.", tag.chars());
                return fail();
            }
            KhSysVarLimit limit;
            if (!parseVariable(value, &limit, list)) {
                KtError(list, "Unable to read limits for variable.");
                return fail();
            }
            if (!contents.ids.insert(limit.id)) {
                KtError(list, "Sys var id %d cannot have more than one set of limits.", limit.id);
                KtError(list, "Unable to read limits for variable.");
                return fail();
            }
            records.push_back(new KhSysVarLimit(limit));
        } else if (isWord(tag, "INCLUDE")) {
            KhSysVarLimitsInclude entry;
            if (!parseInclude(value, &entry, list))
                return fail();
            entries.push_back(new KhSysVarLimitsInclude(entry));
        } else if (tag == "GUIDE_WEIGHT_SCALE") {
            contents.quadratic = value == "quadratic";
        } else {
            KtError(list, "Unexpected key word \"%s\".", tag.chars());
            return fail();
        }
    }
    if (contents.quadratic) {
        for (KhSysVarLimit* record : records) {
            if (record->guideWeight != 0)
                record->guideWeight *= record->guideWeight;
        }
    }
    clear();
    for (KhSysVarLimit* record : records)
        limits.append(record);
    for (KhSysVarLimitsInclude* entry : entries)
        includes.append(entry);
    return true;
}

namespace {

// An untagged record of plain numbers held whole (a valid mode code, the id, and the bounds its
// mode asks for), taken at once as the number reader takes it one number after another; false,
// with nothing taken, for any other record.
bool takeUntaggedRecord(KhStreamNumbers* numbers, KhSysVarLimit* limit) {
    const char* p = numbers->held(KhNumberWindow::kRoom);
    if (!p)
        return false;
    KhNumberWindow record(p);
    KhNumberWindow::Number head[2];
    int code = 0, id = 0;
    if (!record.take<2>(head) || !KhNumberWindow::convert(head[0], &code) ||
        !KhNumberWindow::convert(head[1], &id))
        return false;
    static const int kModes[] = {KhSysVarLimit::kLower, 0, KhSysVarLimit::kUpper,
                                 KhSysVarLimit::kBoth};
    if (code < -1 || code > 2)
        return false;
    const int mode = kModes[code + 1];
    KhNumberWindow::Number values[2];
    float lower = 0, upper = 0;
    if (mode == KhSysVarLimit::kBoth) {
        if (!record.take<2>(values) || !KhNumberWindow::convert(values[0], &lower) ||
            !KhNumberWindow::convert(values[1], &upper))
            return false;
    } else if (mode != 0) {
        if (!record.take<1>(values) ||
            !KhNumberWindow::convert(values[0], mode == KhSysVarLimit::kLower ? &lower : &upper))
            return false;
    }
    if (mode & KhSysVarLimit::kLower)
        limit->lower = lower;
    if (mode & KhSysVarLimit::kUpper)
        limit->upper = upper;
    limit->id = id;
    limit->mode = mode;
    numbers->advance(record.position());
    return true;
}

} // namespace

bool KhSysVarLimits::readUntagged(std::istream& is) {
    return readUntagged(is, &KtDefaultMessageList);
}

bool KhSysVarLimits::readUntagged(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    clear();
    // The first line holds a number. One of text (not a comment) in a file without records
    // makes a file of another kind, or of none, which must not read as an empty set: saving
    // over it would replace a file the user never saw as limits.
    is >> std::ws;
    const int firstChar = is.peek();
    int ignored = 0;
    is >> ignored;
    const bool textFirstLine = is.fail() && firstChar != std::char_traits<char>::eof() &&
                               firstChar != '#';
    is.clear(is.rdstate() & ~std::ios::failbit);
    is.ignore(kFirstLineLength, '\n');

    enum Outcome { kRead, kNothingLeft, kCutOff, kFailed };
    // One number of a record: kNothingLeft when the input ended before it, kCutOff when it
    // ended inside it, kFailed when the text is no number of that kind.
    // The numbers are taken as `is >> std::ws` and `is >> *value` take them, straight from
    // the stream's buffer for the whole read.
    KhStreamNumbers numbers(is);
    auto next = [&numbers](auto* value) {
        numbers.skipSpace();
        if (numbers.eof())
            return kNothingLeft;
        numbers.extract(value);
        return numbers.fail() ? (numbers.eof() ? kCutOff : kFailed) : kRead;
    };

    IdSet ids;
    int stored = 0;
    int lastId = 0;
    for (;;) {
        // The common record, plain numbers held whole, is taken at once; the general way
        // below reads any other from the same position, with its messages.
        KhSysVarLimit limit;
        Outcome outcome = kRead;
        bool endedInside = false;
        if (!takeUntaggedRecord(&numbers, &limit)) {
            int code = 0;
            outcome = next(&code);
            // The end of the input before a record is the normal end.
            if (outcome == kNothingLeft) {
                if (stored == 0 && textFirstLine) {
                    KtError(list, "Invalid datafile header id.");
                    reportNotALimitsFile(list);
                    return false;
                }
                return true;
            }
            if (outcome != kRead) {
                KtError(list, "Unable to read mode for limit.");
                endedInside = outcome == kCutOff;
            } else {
                switch (code) {
                case 0:
                    limit.mode = 0;
                    break;
                case 1:
                    limit.mode = KhSysVarLimit::kUpper;
                    break;
                case -1:
                    limit.mode = KhSysVarLimit::kLower;
                    break;
                case 2:
                    limit.mode = KhSysVarLimit::kBoth;
                    break;
                default:
                    KtError(list, "Invalid limit mode of %d.", code);
                    outcome = kFailed;
                    break;
                }
            }
            if (outcome == kRead) {
                outcome = next(&limit.id);
                if (outcome != kRead) {
                    KtError(list, "Unable to read var id for limit.");
                    endedInside = outcome != kFailed;
                }
            }
            if (outcome == kRead && limit.hasLower()) {
                outcome = next(&limit.lower);
                if (outcome != kRead) {
                    KtError(list, "Unable to read lower bound for limit.");
                    endedInside = outcome != kFailed;
                }
            }
            if (outcome == kRead && limit.hasUpper()) {
                outcome = next(&limit.upper);
                if (outcome != kRead) {
                    KtError(list, "Unable to read upper bound for limit.");
                    endedInside = outcome != kFailed;
                }
            }
        }
        if (outcome == kRead && limit.mode == KhSysVarLimit::kBoth && limit.lower > limit.upper)
            KtError(list, "The lower limit for var id %d is greater than the upper limit.",
                    limit.id);
        if (outcome == kRead && !ids.insert(limit.id))
            KtError(list, "Sys var id %d cannot have more than one set of limits.", limit.id);
        // A record cut off by the end of the input is dropped; its message stays.
        if (endedInside)
            return false;
        if (list->hasMessages()) {
            if (stored > 0)
                KtError(list, "Unable to read var limits.  Last read was var id %d.", lastId);
            else
                KtError(list, "Unable to read first var limit.");
            return false;
        }
        limits.append(new KhSysVarLimit(limit));
        ++stored;
        lastId = limit.id;
        if (KtPollCancel(stored, list, kLimitsCancelCadence))
            return false;
    }
}

// ---- Includes ----

bool KhSysVarLimits::resolveIncludes() {
    if (includes.count() == 0)
        return true;
    std::vector<std::unique_ptr<KhSysVarLimits>> subs;
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next()) {
        const KhSysVarLimitsInclude* entry = includeAt(c);
        if (!entry)
            continue;
        const KtStr name = nonNull(entry->fileName);
        const char* path = name.chars();
        // A file met again inside its own includes, or a chain too deep to be meant, ends the
        // resolution instead of recursing without end.
        const KtStr refusal = includeChain().refusal(
            path, {"The limits file \"%s\" includes itself.",
                   "Includes of limits files are nested more than %d deep at \"%s\"."});
        std::unique_ptr<KhSysVarLimits> sub(new KhSysVarLimits);
        bool complete = false;
        if (!refusal.isNull())
            KtReportErrorStr(refusal);
        else
            complete = sub->readFile(path, true);
        if (errorPending()) {
            KtReportError("Unable to include sub-limits.");
            return false;
        }
        // A canceled read ends the resolution; the warning stays newest.
        if (!complete)
            return false;
        sub->includeIdOffset = entry->offset;
        subs.push_back(std::move(sub));
    }
    KhSysVarLimits result(*this);
    result.clearIncludes();
    for (const std::unique_ptr<KhSysVarLimits>& sub : subs) {
        if (!result.setMerged(result, *sub, sub->includeIdOffset)) {
            KtReportError("Unable to include sub-limits.");
            return false;
        }
    }
    *this = result;
    clearIncludes();
    return true;
}

// ---- Writing ----

bool KhSysVarLimits::writeFile(const char* path) const {
    // Nothing is created or replaced for a set the reader would refuse.
    if (!checkWritable(*this, true))
        return false;
    if (!path || !KtCheckWritableDefault(path))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Couldn't create file \"%s\".", "Couldn't write file \"%s\"."},
                      [this](std::ostream& os) { return write(os); });
}

namespace {

// The two header lines: 0 when both were written, 1 when the magic line failed, 2 when the
// version line did.
int writeHeaderLines(std::ostream& os) {
    os << KhSysVarLimits::kMagic << "\n";
    if (os.fail()) {
        KtReportError("Unable to write data file id.");
        return 1;
    }
    char version[32];
    std::snprintf(version, sizeof version, "v%.2f\n", double(KhSysVarLimits::kVersion));
    os << version;
    if (os.fail()) {
        KtReportError("Unable to write data file version.");
        return 2;
    }
    return 0;
}

} // namespace

bool KhSysVarLimits::writeHeader(std::ostream& os) const {
    return writeHeaderLines(os) == 0;
}

bool KhSysVarLimits::write(std::ostream& os) const {
    if (!checkWritable(*this, true))
        return false;
    if (writeHeaderLines(os) == 1)
        return false;
    if (errorPending()) {
        KtReportError("Unable to write header info.");
        return false;
    }
    bool anyGuideWeight = false;
    for (KtDLListReadCursor c(limits); !c.atEnd() && !anyGuideWeight; c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        anyGuideWeight = limit && limit->guideWeight != 0;
    }
    FileText out(os);
    if (anyGuideWeight) {
        out.put("GUIDE_WEIGHT_SCALE: linear");
        out.endLine();
    }
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        if (!limit || !writtenTagged(*limit))
            continue;
        out.put("VARIABLE {\n  ID: ");
        out.putInt(limit->id);
        out.endLine();
        if (limit->hasLower())
            putLimitBlock(out, "LOWER", limit->lower, limit->lowerWeightGiven, limit->lowerWeight,
                          true);
        if (limit->hasUpper())
            putLimitBlock(out, "UPPER", limit->upper, limit->upperWeightGiven, limit->upperWeight,
                          true);
        if (limit->guideValue != 0 || limit->guideWeight != 0)
            putLimitBlock(out, "GUIDE", limit->guideValue, limit->guideWeight != 0,
                          limit->guideWeight, false);
        out.put("}");
        out.endLine();
    }
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next()) {
        const KhSysVarLimitsInclude* entry = includeAt(c);
        if (!entry)
            continue;
        out.put("INCLUDE {\n  FILE_NAME: ");
        out.put(writtenName(*entry).chars());
        out.endLine();
        if (entry->offset != -1) {
            out.put("  SYSTEM_VARIABLE_ID_OFFSET: ");
            out.putInt(entry->offset);
            out.endLine();
        }
        out.put("}");
        out.endLine();
    }
    out.flush();
    return !os.fail();
}

bool KhSysVarLimits::writeUntagged(std::ostream& os) const {
    if (!checkWritable(*this, false))
        return false;
    FileText out(os);
    out.put("            1               Field Number");
    out.endLine();
    static const int kCodes[4] = {0, 1, -1, 2};
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = recordAt(c);
        if (!limit)
            continue;
        out.put("             ");
        out.putInt(kCodes[limit->mode]);
        out.put("          ");
        out.putInt(limit->id, 3);
        out.endLine();
        if (limit->hasLower()) {
            out.put("   ");
            out.putFixed4(limit->lower, 9);
            out.endLine();
        }
        if (limit->hasUpper()) {
            out.put("   ");
            out.putFixed4(limit->upper, 9);
            out.endLine();
        }
    }
    out.flush();
    return !os.fail();
}
