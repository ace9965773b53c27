// The problem definition file: fixed-column sections opened by count lines,
// then INCLUDE blocks in the tagged text format. Every message goes to the
// default message list.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "probdata/KhLineBuffer.h"
#include "probdata/KhPDDReport.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbDefDataIncludeChain.h"
#include "probdata/KhReadSection.h"
#include "probdata/KhStreamCursor.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtTagValueRule.h"

namespace {

const float kVersion = 1.0f;
const int kNameFieldWidth = 20;
// The description is read from the rest of its line, which holds four blanks
// before it and may be at most 79 characters long.
const int kMaxDescription = 75;

const char* const kSysVarComment = "    # of variables -- var num, description";
const char* const kBodyComment = "    # of bodies, body names, parent names, graphics #, type";
const char* const kRealComment = "    # real markers, marker#, pred type #, weight, body name";
const char* const kFixComment = "    # fix markers, ID, weight, body name";
const char* const kDoubleComment = "    # double markers, ID, double ID, weight, body name";
const char* const kArtificialComment =
    "    # artificial pairs, pt1#, pt2#, weight, body1 name, body2 name";

bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

uint64_t loadEight(const char* p) {
    uint64_t chunk;
    memcpy(&chunk, p, sizeof chunk);
    return chunk;
}

// The top bit of every byte of a chunk that is zero. The lowest one flagged is exact (a borrow
// only runs upward from a zero byte); bytes above it may be flagged wrongly.
uint64_t zeroBytes(uint64_t chunk) {
    return (chunk - 0x0101010101010101ULL) & ~chunk & 0x8080808080808080ULL;
}

// The count of characters before the first zero byte among the n at s (n when there is none):
// eight at a time, the last eight ending at the n-th, as names and descriptions are short.
size_t lengthBeforeZero(const char* s, size_t n) {
    if (n < 8) {
        size_t i = 0;
        while (i < n && s[i])
            ++i;
        return i;
    }
    for (size_t i = 0; i < n; i += 8) {
        const size_t at = i + 8 <= n ? i : n - 8;
        if (const uint64_t zeros = zeroBytes(loadEight(s + at)))
            return at + size_t(__builtin_ctzll(zeros) >> 3);
    }
    return n;
}

// The count of blank characters (' ') that end the n characters at s: eight at a time, as
// name fields are padded with them.
size_t trailingSpaces(const char* s, size_t n) {
    const uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t count = 0;
    for (; count + 8 <= n; count += 8) {
        const uint64_t chunk = loadEight(s + n - count - 8) ^ 0x2020202020202020ULL;
        // The top bit of every byte that is no blank, exact for every byte.
        const uint64_t others = (((chunk & kLow7) + kLow7) | chunk) & ~kLow7;
        if (others)
            return count + size_t(__builtin_clzll(others) >> 3);
    }
    while (count < n && s[n - count - 1] == ' ')
        ++count;
    return count;
}

// The top bit of every byte of a chunk that is no ' ', exact for every byte.
uint64_t otherThanSpaces(uint64_t chunk) {
    const uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t x = chunk ^ 0x2020202020202020ULL;
    return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The text up to its first zero byte without the blanks around it: what KtStr's trimLeading and
// trimTrailing keep of the string made from it.
std::string_view trimmedView(const char* s, size_t n) {
    // A name field as the writer pads it: 8 to 24 characters without a zero byte, the first no
    // blank, the last ones padding blanks (' '), the last before them no blank.
    if (n >= 8 && n <= 24 && !isBlank(s[0])) {
        const uint64_t last = loadEight(s + n - 8);
        if (!(zeroBytes(loadEight(s)) | zeroBytes(loadEight(s + (n > 16 ? 8 : n - 8))) |
              zeroBytes(last))) {
            size_t end = n;
            uint64_t others = otherThanSpaces(last);
            if (!others && n >= 16) {
                end -= 8;
                others = otherThanSpaces(loadEight(s + end - 8));
            }
            if (others) {
                end -= size_t(__builtin_clzll(others) >> 3);
                if (!isBlank(s[end - 1]))
                    return std::string_view(s, end);
            }
        }
    }
    n = lengthBeforeZero(s, n);
    n -= trailingSpaces(s, n);
    size_t first = 0;
    while (first < n && isBlank(s[first]))
        ++first;
    while (n > first && isBlank(s[n - 1]))
        --n;
    return std::string_view(s + first, n - first);
}

// Reads a count and skips the rest of its line.
bool readCount(KhStreamCursor& is, int* count, const char* readFailure, const char* negative) {
    if (!KhReadCount(is, count, readFailure, negative))
        return false;
    is.ignore(80, '\n');
    return true;
}

// A record failed: when the input ran out, say so, since the count was then
// wrong.
void reportShortSection(const KhStreamCursor& is, size_t read, int count) {
    if (!is.eof())
        return;
    KtOSStream text;
    text << "The file ends after " << read << " of the " << count << " announced records.";
    KhPDDReportError(text);
}

// The outcome of a section loop.
enum class Step { Next, Failed, Cancelled };

// ---- Writing helpers ----

template <class T> int countOf(const KtDArray<T*>& array) {
    int n = 0;
    for (int i = 0; i < array.count(); ++i)
        n += array[i] ? 1 : 0;
    return n;
}

void writeCountLine(KhLineBuffer& out, int count, const char* comment) {
    out.text("  ");
    out.integer(count);
    out.text(comment);
    out.endLine();
}

// Weights have 3 decimals in 7 columns.
void writeWeight(KhLineBuffer& out, float weight) {
    out.fixed(weight, 3, 7);
}

// A name of at most 20 characters padded to 20, a longer one quoted and followed by one
// blank (see KhWriteNameField).
void writeNameField(KhLineBuffer& out, const KtStr& name) {
    const char* text = name.charsOrEmpty();
    const int length = int(strlen(text));
    if (length <= kNameFieldWidth) {
        out.text(text);
        out.blanks(kNameFieldWidth - length);
    } else {
        out.put('"');
        out.text(text);
        out.text("\" ");
    }
}

} // namespace

const char* KhNameFieldProblem(const KtStr& name, bool mayBeEmpty) {
    const char* text = name.charsOrEmpty();
    const size_t beforeBreak = strcspn(text, "\n\r");
    if (text[beforeBreak] != '\0')
        return "holds a line break";
    if (!mayBeEmpty && trimmedView(text, beforeBreak).empty())
        return "is empty";
    const int length = int(beforeBreak);
    if (length > kNameFieldWidth && strchr(text, '"'))
        return "is longer than 20 characters and holds a double quote";
    if (length <= kNameFieldWidth && text[0] == '"')
        return "begins with a double quote";
    return nullptr;
}

namespace {

bool finite(float value) {
    return std::isfinite(value);
}

} // namespace

// ---- Name fields ----

void KhWriteNameField(std::ostream& os, const KtStr& name) {
    const char* text = name.charsOrEmpty();
    int length = int(strlen(text));
    if (length <= kNameFieldWidth) {
        os << text;
        for (int i = length; i < kNameFieldWidth; ++i)
            os << ' ';
    } else {
        os << '"' << text << "\" ";
    }
}

namespace {

// The raw text of one name field, zero bytes included: the field's characters, or for a
// quoted name the characters between the quotes. Kept from record to record, so that a name
// costs no allocation before its string is made.
class NameText {
public:
    const char* data() const { return _data; }
    size_t size() const { return _size; }
    std::string_view view() const { return std::string_view(_data, _size); }
    // The text as the C string a message quotes: up to its first zero byte.
    std::string cString() const { return std::string(_data, strnlen(_data, _size)); }
    // The text without the blanks around it, up to its first zero byte.
    std::string_view trimmed() const {
        return _trimmedKnown ? _trimmed : trimmedView(_data, _size);
    }
    // A view on the text (its trimmed form) as a C string, ended in place: the raw text ends
    // there from then on.
    const char* cString(std::string_view text) {
        char* const first = _data + (text.data() - _data);
        first[text.size()] = '\0';
        return first;
    }

    // Reads the field as KhReadNameField takes it; false (with the message pushed for a
    // broken quote) when no name could be read. Inline where it is read, for the common field.
    bool read(KhStreamCursor& is) {
        _data = _field;
        _size = 0;
        _trimmedKnown = false;
        const int c = is.peek();
        if (c == EOF) {
            is.get(); // fails as the get that found no name fails
            return false;
        }
        if (c == '"')
            return _readQuoted(is);
        // A line break standing first ends an empty field.
        size_t held = 0;
        const char* const source = is.held(&held);
        _size = size_t(is.getField(_field, kNameFieldWidth));
        if (held >= size_t(kNameFieldWidth)) {
            // The field was taken at once from the held characters: it is trimmed there, as
            // reading the copy back right after writing it would wait for the stores.
            const std::string_view text = trimmedView(source, _size);
            _trimmed = std::string_view(_field + (text.data() - source), text.size());
            _trimmedKnown = true;
        }
        return true;
    }

private:
    // The rest of a field that begins with a double quote, which is next.
    [[gnu::noinline]] bool _readQuoted(KhStreamCursor& is);

    char _field[kNameFieldWidth + 1]; // room for the zero byte that ends the trimmed text
    std::string _quoted;
    char* _data = _field;
    size_t _size = 0;
    std::string_view _trimmed; // the trimmed text, when _trimmedKnown
    bool _trimmedKnown = false;
};

bool NameText::_readQuoted(KhStreamCursor& is) {
    is.get();
    _quoted.clear();
    is.takeUntil(_quoted, '"', '\n');
    if (is.get() != '"') {
        KhPDDReportError("Name has an opening quote but no closing quote.");
        return false;
    }
    _data = _quoted.data();
    _size = _quoted.size();
    if (is.get() != ' ') {
        KtStr message("No space after closing quote around body name ");
        message += KtQuoteForMessage(cString().c_str());
        message += ".\n";
        KhPDDReportError(message);
        return false;
    }
    return true;
}

} // namespace

bool KhReadNameField(KhStreamCursor& is, KtStr* name) {
    NameText text;
    if (!text.read(is))
        return false;
    *name = text.cString().c_str();
    return true;
}

bool KhReadNameField(std::istream& is, KtStr* name) {
    KhStreamCursor cursor(is);
    return KhReadNameField(cursor, name);
}

// ---- Reading ----

void KhProbDefData::readFile(const char* path, bool resolveIncludes) {
    KtCompIFStream is;
    is.refuseZeroBytes();
    is.open(path, &KtDefaultMessageList);
    if (KtDefaultMessageList.newestIsError())
        return;
    if (!is) {
        KtOSStream text;
        text << "Unable to open '" << path << "'.";
        KhPDDReportError(text);
        return;
    }
    {
        KtIncludeChain::Entry reading(KhProbDefDataIncludeChain(), path);
        readContents(is, resolveIncludes);
        is.finish();
    }
    if (KtDefaultMessageList.newestIsError()) {
        KtOSStream text;
        text << "Unable to read '" << path << "'.";
        KhPDDReportError(text);
    }
}

bool KhProbDefData::readHeader(std::istream& is) {
    KtReadDataFileHeader(is, KtStr(kMagic), &KtDefaultMessageList, kVersion);
    return !KtDefaultMessageList.newestIsError();
}

void KhProbDefData::checkHeader(std::istream& is) {
    readHeader(is);
}

namespace {
// The four marker sections of `def`, one after the other.
bool readMarkerSections(KhProbDefData& def, KhStreamCursor& is);
} // namespace

void KhProbDefData::readContents(std::istream& is, bool resolve) {
    clear();
    if (!readHeader(is))
        return;
    bool read = false;
    {
        // The fixed-column sections are read through one cursor, which hands the stream's
        // state back before the INCLUDE blocks are read from the stream itself.
        KhStreamCursor cursor(is);
        read = readSysVars(cursor) && !KtDefaultMessageList.newestIsError() &&
               readBodyMaps(cursor) && !KtDefaultMessageList.newestIsError() &&
               readMarkerSections(*this, cursor) && !KtDefaultMessageList.newestIsError();
    }
    if (!read)
        return;
    readIncludes(is);
    if (resolve && !KtDefaultMessageList.newestIsError())
        resolveIncludes();
}

bool KhProbDefData::readSysVars(KhStreamCursor& is) {
    int count = 0;
    if (!readCount(is, &count, "Unable to read number of system variables.",
                   "The number of system variables must be specified by a "
                   "positive integer."))
        return false;
    KhCollected<KhPDDSysVar> vars;
    vars.reserveFor(count);
    Step step = Step::Next;
    for (int n = 0; n < count && step == Step::Next; ++n) {
        int id = 0;
        if (!(is >> id)) {
            KhPDDReportError("Unable to read system variable id.");
            step = Step::Failed;
            break;
        }
        char line[80];
        is.getline(line, sizeof line);
        if (is.fail()) {
            KhPDDReportError("Unable to read system variable description.");
            step = Step::Failed;
            break;
        }
        const std::string_view description = trimmedView(line, sizeof line);
        vars.add(new KhPDDSysVar(id, KtStr(description.data(), int(description.size()))));
        if (KtPollCancel(vars.count()))
            step = Step::Cancelled;
    }
    if (step == Step::Failed)
        reportShortSection(is, size_t(vars.count()), count);
    vars.moveTo(sysVars);
    return step == Step::Next;
}

namespace {

// The names of a definition's bodies, found by their exact text: the reader and the writer's
// check look for a name used twice. The table views the texts it is given, which must outlive it
// and stay unchanged while it is used.
class BodyNameTable {
public:
    // Room for `expected` names (up to a bound, as a count read from a file may be false).
    explicit BodyNameTable(int expected) {
        const size_t wanted = size_t(expected < 65536 ? (expected > 0 ? expected : 0) : 65536);
        size_t capacity = 16;
        while (capacity < 2 * wanted)
            capacity *= 2;
        _slots.assign(capacity, Slot());
    }

    // Adds a text; false when that text is in already.
    bool insert(std::string_view text) { return insert(text, hashOf(text)); }
    // The same with the text's hash, as hashOf gives it.
    bool insert(std::string_view text, uint32_t hash) {
        const size_t mask = _slots.size() - 1;
        size_t i = hash & mask;
        for (; _slots[i].text; i = (i + 1) & mask) {
            if (_slots[i].is(text, hash))
                return false;
        }
        _slots[i] = Slot{text.data(), hash, uint32_t(text.size())};
        if (++_count * 2 > _slots.size())
            _grow();
        return true;
    }

    // Asks for the slot where a text of this hash is looked for first to be brought into the
    // cache, so that a table too large for the cache costs no wait when the text is inserted
    // later.
    void prefetch(uint32_t hash) const { __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]); }

    // Names are short: eight characters at a time, each step mixed by a multiplication.
    static uint32_t hashOf(std::string_view text) {
        const uint64_t k = 0x9E3779B97F4A7C15ull;
        uint64_t h = text.size() * k;
        const char* p = text.data();
        size_t n = text.size();
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t word;
            memcpy(&word, p, 8);
            h = (h ^ word) * k;
            h ^= h >> 29;
        }
        if (n > 0) {
            // The last characters: from the last eight of a longer text (the ones hashed already
            // shifted out), else one by one in a register, so that no short copy through memory
            // stalls the load after it.
            uint64_t word = 0;
            if (text.size() >= 8) {
                memcpy(&word, text.data() + text.size() - 8, 8);
                word >>= 8 * (8 - n);
            } else {
                for (size_t i = 0; i < n; ++i)
                    word |= uint64_t(uint8_t(p[i])) << (8 * i);
            }
            h = (h ^ word) * k;
            h ^= h >> 29;
        }
        h *= k;
        return uint32_t(h >> 32);
    }

private:
    // A text with its hash; a null text marks an empty slot. The texts are compared only when
    // hashes and lengths agree.
    struct Slot {
        const char* text = nullptr;
        uint32_t hash = 0;
        uint32_t size = 0;

        bool is(std::string_view other, uint32_t otherHash) const {
            return hash == otherHash && size == other.size() &&
                   memcmp(text, other.data(), size) == 0;
        }
    };

    void _grow() {
        std::vector<Slot> old(_slots.size() * 2);
        old.swap(_slots);
        const size_t mask = _slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.text)
                continue;
            size_t i = slot.hash & mask;
            while (_slots[i].text)
                i = (i + 1) & mask;
            _slots[i] = slot;
        }
    }

    std::vector<Slot> _slots;
    size_t _count = 0;
};

// The state kept from body to body: the names' texts (which stand raw in the messages) and the
// names of the bodies read so far.
struct BodyNames {
    NameText name, parent;
    BodyNameTable table;
    // The parent of the body read last. Siblings often stand one after another: a parent equal
    // to the last shares its string, whose record was just made and is still in the cache.
    const KtStr* lastParent = nullptr;

    explicit BodyNames(int expected) : table(expected) {}
};

// The transformation order as the writer lays it out, "    1   2   3   6   5   4" and its line
// feed: each number a digit from 1 to 6 with three blanks before it (four before the first).
// Taken at once, as the numbers and the line skip would take it; false, with nothing taken, for
// any other text, which goes the general way.
bool takeLaidOutOrder(KhStreamCursor& is, KhPDDBodyMap& body) {
    const size_t kLength = 4 * KhPDDBodyMap::kTransformCount + 2;
    size_t count = 0;
    const char* p = is.held(&count);
    if (count < kLength || !is.skipsWhite() || p[0] != ' ' || p[kLength - 1] != '\n')
        return false;
    int order[KhPDDBodyMap::kTransformCount];
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k) {
        const char* field = p + 4 * k + 1;
        if (field[0] != ' ' || field[1] != ' ' || field[2] != ' ' || field[3] < '1' ||
            field[3] > '0' + KhPDDBodyMap::kTransformCount)
            return false;
        order[k] = field[3] - '0';
    }
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k)
        body.transformOrder[k] = order[k];
    is.advance(kLength);
    return true;
}

// The transformation order in any other form, number by number, and the rest of its line.
bool readOrder(KhStreamCursor& is, KhPDDBodyMap& body, const NameText& name) {
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k) {
        int transform = 0;
        is >> transform;
        if (transform < 1 || transform > KhPDDBodyMap::kTransformCount) {
            KtOSStream text;
            text << "Invalid transformation " << transform << " specified in transformation order.";
            KhPDDReportError(text);
            KhPDDReportError("Unable to read transformation order for body " +
                             KtQuoteForMessage(name.cString().c_str()) + ".");
            return false;
        }
        body.transformOrder[k] = transform;
    }
    if (is.fail()) {
        KhPDDReportError("Unable to read transformation order.");
        return false;
    }
    is.skipLine();
    return true;
}

// Reads one body; false with the errors on the default list when it cannot be read.
bool readBody(KhStreamCursor& is, KhPDDBodyMap& body, int sysVarCount, BodyNames& names) {
    is.get();
    if (!names.name.read(is)) {
        KhPDDReportError("Unable to read body name.");
        return false;
    }
    // The name's slot in the table is fetched while the rest of the body is read.
    const std::string_view nameText = names.name.trimmed();
    const uint32_t nameHash = BodyNameTable::hashOf(nameText);
    names.table.prefetch(nameHash);
    if (!names.parent.read(is)) {
        KhPDDReportError("Unable to read parent name.");
        return false;
    }
    if (!(is >> body.graphicsId >> body.type)) {
        KhPDDReportError("Unable to read body id and type number for body " +
                         KtQuoteForMessage(names.name.cString().c_str()) + "\n.");
        return false;
    }
    is.ignore(80, '\n');
    if (!takeLaidOutOrder(is, body) && !readOrder(is, body, names.name))
        return false;
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k) {
        KhBasicVarMapping<float>& mapping = body.mappings[k];
        KhReadVarMapping(mapping, is, sysVarCount);
        if (KtDefaultMessageList.newestIsError()) {
            KtOSStream text;
            text << "Unable to read transformation " << (k + 1) << " for body "
                 << names.name.cString().c_str() << ".";
            KhPDDReportError(text);
            return false;
        }
    }
    if (body.type & KhPDDBodyMap::kTypeOne) {
        if (!(is >> body.typeOneSysVar)) {
            KhPDDReportError("Unable to read type one variable");
            return false;
        }
        // The twist variable is one of the declared ones, as every mapping's variable is: an id
        // beyond them would be written back and make a table of that many variables.
        if (body.typeOneSysVar < 0 || body.typeOneSysVar > sysVarCount) {
            KtOSStream text;
            text << "Invalid type one variable (" << body.typeOneSysVar << ") for body "
                 << std::string(nameText).c_str() << ".  The highest system variable is "
                 << sysVarCount << ".";
            KhPDDReportError(text);
            return false;
        }
        is.skipLine();
    }
    if (body.type & KhPDDBodyMap::kTypeTwo) {
        if (!(is >> body.typeTwoSysVar)) {
            KhPDDReportError("Unable to read type two variable");
            return false;
        }
        is.skipLine();
    }
    if (nameText.empty()) {
        KtReportError("Body with ID %d has no name.", body.graphicsId);
        return false;
    }
    body.name.assign(names.name.cString(nameText), int(nameText.size()), KtStr::knownLength);
    if (!names.table.insert(std::string_view(body.name.chars(), nameText.size()), nameHash)) {
        KhPDDReportError("Multiple bodies are named \"" + KtQuoteForMessage(body.name) + "\".");
        return false;
    }
    const std::string_view parent = names.parent.trimmed();
    if (parent.empty()) {
        KtReportError("Body with ID %d has no parent name.", body.graphicsId);
        return false;
    }
    if (names.lastParent && size_t(names.lastParent->length()) == parent.size() &&
        memcmp(names.lastParent->chars(), parent.data(), parent.size()) == 0)
        body.parent = *names.lastParent;
    else
        body.parent.assign(names.parent.cString(parent), int(parent.size()), KtStr::knownLength);
    names.lastParent = &body.parent;
    return true;
}

} // namespace

bool KhProbDefData::readBodyMaps(KhStreamCursor& is) {
    int count = 0;
    if (!readCount(is, &count, "Unable to read number of bodies.",
                   "The number of bodies must be specified by a positive integer."))
        return false;
    const int sysVarCount = sysVars.count();
    KhCollected<KhPDDBodyMap> bodies;
    bodies.reserveFor(count);
    BodyNames names(count);
    Step step = Step::Next;
    for (int n = 0; n < count && step == Step::Next; ++n) {
        std::unique_ptr<KhPDDBodyMap> body(new KhPDDBodyMap);
        if (!readBody(is, *body, sysVarCount, names)) {
            step = Step::Failed;
            break;
        }
        bodies.add(body.release());
        if (KtPollCancel(bodies.count()))
            step = Step::Cancelled;
    }
    if (step == Step::Failed)
        reportShortSection(is, size_t(bodies.count()), count);
    bodies.moveTo(bodyMaps);
    return step == Step::Next;
}

namespace {

// The messages of one marker section.
struct MarkerTexts {
    const char* countFailure;
    const char* negativeCount;
    const char* numbersFailure;
    const char* nameFailure;
};

// The loop shared by the marker sections: `readRecord` reads one record into a
// new marker and gives false (with its message pushed) on failure.
template <class T, class ReadRecord>
bool readMarkerSection(KhStreamCursor& is, KtDArray<T*>& array, const MarkerTexts& texts,
                       ReadRecord readRecord) {
    int count = 0;
    if (!readCount(is, &count, texts.countFailure, texts.negativeCount))
        return false;
    KhCollected<T> markers;
    markers.reserveFor(count);
    Step step = Step::Next;
    for (int n = 0; n < count && step == Step::Next; ++n) {
        std::unique_ptr<T> marker(new T);
        if (!readRecord(*marker)) {
            step = Step::Failed;
            break;
        }
        markers.add(marker.release());
        if (KtPollCancel(markers.count()))
            step = Step::Cancelled;
    }
    if (step == Step::Failed)
        reportShortSection(is, size_t(markers.count()), count);
    markers.moveTo(array);
    return step == Step::Next;
}

// The state kept from marker to marker: the raw text of the name being read.
struct MarkerNames {
    NameText text;
};

// A marker's name gets a string of its own: sharing the string of the body it names would
// touch that body's string record twice (once here and once when the marker is freed), each
// time a cache miss on a large definition, where a string of its own is a fresh block.
bool readMarkerName(KhStreamCursor& is, MarkerNames& names, int skip, KtStr* name,
                    const char* failure) {
    is.ignore(skip);
    if (!names.text.read(is)) {
        KhPDDReportError(failure);
        return false;
    }
    const std::string_view text = names.text.trimmed();
    name->assign(names.text.cString(text), int(text.size()), KtStr::knownLength);
    return true;
}

bool readRealSection(KhStreamCursor& is, KtDArray<KhPDDRealMarker*>& array, MarkerNames& names) {
    static const MarkerTexts texts = {
        "Unable to read number of Real markers.",
        "The number of Real markers must be specified by a positive integer.",
        "Unable to read Real marker ID, prediction type and weight.",
        "Unable to read Real marker body name."};
    return readMarkerSection(is, array, texts, [&](KhPDDRealMarker& m) {
        if (!(is >> m.id >> m.predictionType >> m.weight)) {
            KhPDDReportError(texts.numbersFailure);
            return false;
        }
        return readMarkerName(is, names, 4, &m.body, texts.nameFailure);
    });
}

bool readFixSection(KhStreamCursor& is, KtDArray<KhPDDFixMarker*>& array, MarkerNames& names) {
    static const MarkerTexts texts = {
        "Unable to read number of Fix markers.",
        "The number of Fix markers must be specified by a positive integer.",
        "Unable to read Fix marker ID and weight.", "Unable to read Fix marker body name."};
    return readMarkerSection(is, array, texts, [&](KhPDDFixMarker& m) {
        if (!(is >> m.id >> m.weight)) {
            KhPDDReportError(texts.numbersFailure);
            return false;
        }
        if (!readMarkerName(is, names, 2, &m.body, texts.nameFailure))
            return false;
        is.ignore(80, '\n');
        return true;
    });
}

bool readDoubleSection(KhStreamCursor& is, KtDArray<KhPDDDoubleMarker*>& array,
                       MarkerNames& names) {
    static const MarkerTexts texts = {
        "Unable to read number of Double markers.",
        "The number of Double markers must be specified by a positive integer.",
        "Unable to read Double marker ID, double ID and weight.",
        "Unable to read Double marker body name."};
    return readMarkerSection(is, array, texts, [&](KhPDDDoubleMarker& m) {
        if (!(is >> m.id >> m.doubleId >> m.weight)) {
            KhPDDReportError(texts.numbersFailure);
            return false;
        }
        if (!readMarkerName(is, names, 4, &m.body, texts.nameFailure))
            return false;
        is.ignore(80, '\n');
        return true;
    });
}

bool readArtificialSection(KhStreamCursor& is, KtDArray<KhPDDArtificialMarker*>& array,
                           MarkerNames& names) {
    static const MarkerTexts texts = {
        "Unable to read number of artificial markers.",
        "The number of Artificial markers must be specified by a positive "
        "integer.",
        "Unable to read Artificial marker IDs and weight.",
        "Unable to read Artificial marker body name."};
    return readMarkerSection(is, array, texts, [&](KhPDDArtificialMarker& m) {
        if (!(is >> m.id >> m.secondId >> m.weight)) {
            KhPDDReportError(texts.numbersFailure);
            return false;
        }
        return readMarkerName(is, names, 4, &m.body, texts.nameFailure) &&
               readMarkerName(is, names, 4, &m.secondBody,
                              "Unable to read Artificial marker other body name.");
    });
}

bool readMarkerSections(KhProbDefData& def, KhStreamCursor& is) {
    MarkerNames names;
    return readRealSection(is, def.realMarkers, names) && !KtDefaultMessageList.newestIsError() &&
           readFixSection(is, def.fixMarkers, names) && !KtDefaultMessageList.newestIsError() &&
           readDoubleSection(is, def.doubleMarkers, names) &&
           !KtDefaultMessageList.newestIsError() &&
           readArtificialSection(is, def.artificialMarkers, names);
}

} // namespace

bool KhProbDefData::readMarkers(KhStreamCursor& is) {
    return readMarkerSections(*this, is);
}

bool KhProbDefData::readRealMarkers(KhStreamCursor& is) {
    MarkerNames names;
    return readRealSection(is, realMarkers, names);
}

bool KhProbDefData::readFixMarkers(KhStreamCursor& is) {
    MarkerNames names;
    return readFixSection(is, fixMarkers, names);
}

bool KhProbDefData::readDoubleMarkers(KhStreamCursor& is) {
    MarkerNames names;
    return readDoubleSection(is, doubleMarkers, names);
}

bool KhProbDefData::readArtificialMarkers(KhStreamCursor& is) {
    MarkerNames names;
    return readArtificialSection(is, artificialMarkers, names);
}

namespace {

void reportUnexpected(const KtStr& key) {
    KhPDDReportError("Unexpected key word \"" + KtQuoteForMessage(key) + "\".");
}

// Reads the entries of one INCLUDE block; the errors are left on the default
// list.
void readIncludeBlock(const KtStr& text, KhPDDInclude& entry) {
    KtISStream is(text.chars());
    bool haveFileName = false;
    for (;;) {
        KtStr key, value;
        bool simple = false;
        if (!KtReadTag(is, &key, &value, &simple, &KtDefaultMessageList) ||
            KtDefaultMessageList.newestIsError())
            return;
        if (key.isNull())
            break;
        const bool known =
            key.compareNoCase("FILE_NAME") == 0 || key.compareNoCase("BODY_NAME_SUFFIX") == 0 ||
            key.compareNoCase("BODY_ID_OFFSET") == 0 || key.compareNoCase("SYS_VAR_ID_OFFSET") == 0;
        if (!known) {
            reportUnexpected(key);
            return;
        }
        if (!simple) {
            KhPDDReportError("Invalid value for " + key + ".");
            return;
        }
        if (key.compareNoCase("FILE_NAME") == 0) {
            entry.fileName = value;
            entry.fileName.expandEnvPath();
            haveFileName = true;
        } else if (key.compareNoCase("BODY_NAME_SUFFIX") == 0) {
            entry.bodyNameSuffix = value;
        } else {
            int number = 0;
            if (!value.readInt(&number, &KtDefaultMessageList)) {
                KhPDDReportError("Invalid value for " + key + ".");
                return;
            }
            if (key.compareNoCase("BODY_ID_OFFSET") == 0)
                entry.bodyIdOffset = number;
            else
                entry.sysVarIdOffset = number;
        }
    }
    if (!haveFileName)
        KhPDDReportError("No FILE_NAME specified.");
}

} // namespace

void KhProbDefData::readIncludes(std::istream& is) {
    // A failed read leaves no include entry at all, neither the ones collected here nor any
    // the definition held before.
    clearIncludes();
    std::vector<std::unique_ptr<KhPDDInclude>> collected;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList) ||
            KtDefaultMessageList.newestIsError())
            return;
        if (tag.isNull())
            break;
        if (tag.compareNoCase("INCLUDE") != 0) {
            reportUnexpected(tag);
            return;
        }
        std::unique_ptr<KhPDDInclude> entry(new KhPDDInclude);
        entry->bodyNameSuffix = "";
        readIncludeBlock(value, *entry);
        if (KtDefaultMessageList.newestIsError()) {
            KhPDDReportError("Unable to read " + KtQuoteForMessage(tag) + " section.");
            return;
        }
        collected.push_back(std::move(entry));
    }
    for (auto& entry : collected)
        includes.append(entry.release());
}

// ---- Writing ----

const char* KhSysVarDescriptionProblem(const KtStr& description) {
    const char* d = description.charsOrEmpty();
    const size_t length = strlen(d);
    if (strchr(d, '\n') || strchr(d, '\r'))
        return "holds a line break";
    if (length > size_t(kMaxDescription))
        return "is longer than 75 characters";
    // The reader trims the rest of the line: blanks at either end would not come back.
    if (length > 0 && (isBlank(d[0]) || isBlank(d[length - 1])))
        return "begins or ends with a blank";
    return nullptr;
}

KtStr KhWritableSysVarDescription(const KtStr& made) {
    std::string text(made.charsOrEmpty());
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (text.size() > size_t(kMaxDescription)) {
        size_t cut = size_t(kMaxDescription);
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    const std::string_view kept = trimmedView(text.data(), text.size());
    return KtStr(kept.data(), int(kept.size()));
}

bool KhProbDefData::checkWritable() const {
    bool ok = true;
    auto refuse = [&ok](const KtStr& text) {
        KhPDDReportError(text);
        ok = false;
    };
    for (int i = 0; i < sysVars.count(); ++i) {
        const KhPDDSysVar* var = sysVars[i];
        if (!var)
            continue;
        const char* why = KhSysVarDescriptionProblem(var->description);
        if (!why)
            continue;
        KtOSStream text;
        text << "System variable " << var->id << " cannot be written: its description " << why
             << ".";
        refuse(KtStr(text.text()));
    }
    const int sysVarCount = countOf(sysVars);
    // The trimmed names, viewing the bodies' own names.
    BodyNameTable bodyNames(bodyMaps.count());
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        if (!body)
            continue;
        const KtStr name = body->name.isNull() ? KtStr("") : body->name;
        if (const char* why = KhNameFieldProblem(body->name, false)) {
            refuse("Body name \"" + name + "\" cannot be written: it " + why + ".");
        } else if (!bodyNames.insert(trimmedView(name.charsOrEmpty(), size_t(name.length())))) {
            refuse("Body name \"" + name + "\" cannot be written: it is used twice.");
        }
        if (const char* why = KhNameFieldProblem(body->parent, false))
            refuse("The parent name of body \"" + name + "\" cannot be written: it " + why + ".");
        bool orderOk = body->transformOrder.count() == KhPDDBodyMap::kTransformCount &&
                       body->mappings.count() == KhPDDBodyMap::kTransformCount;
        for (int k = 0; orderOk && k < KhPDDBodyMap::kTransformCount; ++k)
            orderOk = body->transformOrder[k] >= 1 &&
                      body->transformOrder[k] <= KhPDDBodyMap::kTransformCount;
        if (!orderOk) {
            refuse("Body \"" + name + "\" cannot be written: its transformation order is not " +
                   "made of the numbers 1 to 6.");
            continue;
        }
        if ((body->type & KhPDDBodyMap::kTypeOne) &&
            (body->typeOneSysVar < 0 || body->typeOneSysVar > sysVarCount)) {
            KtOSStream text;
            text << "Body \"" << name << "\" cannot be written: its type one variable "
                 << body->typeOneSysVar << " is not one of the " << sysVarCount
                 << " system variables.";
            refuse(KtStr(text.text()));
        }
        for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k) {
            const KhBasicVarMapping<float>& m = body->mappings[k];
            bool mappingOk = m.code <= sysVarCount;
            if (m.code >= 0)
                mappingOk = mappingOk && m.terms.count() == 0;
            else
                mappingOk =
                    finite(m.constant) && (m.code == -1 || m.terms.count() == -(long(m.code) + 1));
            // Most mappings have no terms: no cursor is made for those.
            if (m.terms.count() > 0) {
                for (KtDLListReadCursor c(m.terms); mappingOk && !c.atEnd(); c.next()) {
                    const KhVarMappingTerm* t = static_cast<const KhVarMappingTerm*>(c.data());
                    mappingOk = t->sysVar >= 1 && t->sysVar <= sysVarCount && finite(t->factor);
                }
            }
            if (!mappingOk) {
                KtOSStream text;
                text << "Transformation " << (k + 1) << " of body \"" << name
                     << "\" cannot be written: its mapping does not fit the " << sysVarCount
                     << " system variables or its terms.";
                refuse(KtStr(text.text()));
                continue;
            }
            if (m.code >= 0)
                continue;
            // A value other than 0 that the file's decimals write as 0 would come back as 0.
            const char* why = KhVarMappingValueProblem(m.constant);
            const char* what = "constant";
            float value = m.constant;
            if (!why && m.terms.count() > 0) {
                for (KtDLListReadCursor c(m.terms); !why && !c.atEnd(); c.next()) {
                    const KhVarMappingTerm* t = static_cast<const KhVarMappingTerm*>(c.data());
                    why = KhVarMappingValueProblem(t->factor);
                    what = "factor";
                    value = t->factor;
                }
            }
            if (why) {
                KtOSStream text;
                text << "Transformation " << (k + 1) << " of body \"" << name
                     << "\" cannot be written: its " << what << " " << value << " " << why
                     << ".";
                refuse(KtStr(text.text()));
            }
        }
    }
    auto checkMarker = [&](const KhPDDMarker& m, const KtStr& body) {
        if (const char* why = KhNameFieldProblem(body, true)) {
            KtOSStream text;
            text << "The body name of marker " << m.id << " cannot be written: it " << why << ".";
            refuse(KtStr(text.text()));
        }
        if (!finite(m.weight)) {
            KtOSStream text;
            text << "The weight of marker " << m.id << " is not a finite number.";
            refuse(KtStr(text.text()));
        }
    };
    for (int i = 0; i < realMarkers.count(); ++i) {
        if (realMarkers[i])
            checkMarker(*realMarkers[i], realMarkers[i]->body);
    }
    for (int i = 0; i < fixMarkers.count(); ++i) {
        if (fixMarkers[i])
            checkMarker(*fixMarkers[i], fixMarkers[i]->body);
    }
    for (int i = 0; i < doubleMarkers.count(); ++i) {
        if (doubleMarkers[i])
            checkMarker(*doubleMarkers[i], doubleMarkers[i]->body);
    }
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        if (artificialMarkers[i]) {
            checkMarker(*artificialMarkers[i], artificialMarkers[i]->body);
            if (const char* why = KhNameFieldProblem(artificialMarkers[i]->secondBody, true)) {
                KtOSStream text;
                text << "The second body name of marker " << artificialMarkers[i]->id
                     << " cannot be written: it " << why << ".";
                refuse(KtStr(text.text()));
            }
        }
    }
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next()) {
        const KhPDDInclude* entry = *static_cast<KhPDDInclude* const*>(c.data());
        if (!entry)
            continue;
        if (entry->fileName.isNull()) {
            refuse("An INCLUDE entry without a file name cannot be written.");
            continue;
        }
        if (const char* why = KtTagValueProblem(entry->fileName, KtTagValuePlace::LineInBlock))
            refuse("The INCLUDE file name \"" + entry->fileName + "\" cannot be written: it " +
                   why + ".");
        if (const char* why =
                KtTagValueProblem(entry->bodyNameSuffix, KtTagValuePlace::LineInBlock))
            refuse("The body name suffix of the INCLUDE entry for \"" + entry->fileName +
                   "\" cannot be written: it " + why + ".");
    }
    return ok;
}

bool KhProbDefData::write(std::ostream& os) const {
    if (!checkWritable())
        return false;
    writeHeader(os);
    writeSections(os);
    os.flush();
    return bool(os);
}

void KhProbDefData::writeHeader(std::ostream& os) const {
    KtWriteDataFileHeader(os, kMagic, kVersion);
}

void KhProbDefData::writeSections(std::ostream& os) const {
    writeSysVars(os);
    writeBodyMaps(os);
    writeMarkers(os);
    writeIncludes(os);
}

void KhProbDefData::writeSysVars(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(sysVars), kSysVarComment);
    for (int i = 0; i < sysVars.count(); ++i) {
        const KhPDDSysVar* var = sysVars[i];
        if (!var)
            continue;
        out.text("  ");
        out.integer(var->id, 3);
        out.text("    ");
        out.text(var->description.charsOrEmpty());
        out.endLine();
    }
}

void KhProbDefData::writeBodyMaps(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(bodyMaps), kBodyComment);
    for (int i = 0; i < bodyMaps.count(); ++i) {
        const KhPDDBodyMap* body = bodyMaps[i];
        if (!body)
            continue;
        out.put(' ');
        writeNameField(out, body->name);
        writeNameField(out, body->parent);
        out.integer(body->graphicsId, 8);
        // The type stands right-aligned in 4 columns; one that needs all 4 or more gets a blank
        // before it, so that it does not run into the graphics number.
        if (body->type > -100 && body->type < 1000) {
            out.integer(body->type, 4);
        } else {
            out.put(' ');
            out.integer(body->type);
        }
        out.endLine();
        out.text("    ");
        for (int k = 0; k < body->transformOrder.count(); ++k) {
            if (k)
                out.text("   ");
            out.integer(body->transformOrder[k]);
        }
        out.endLine();
        for (int k = 0; k < body->mappings.count(); ++k) {
            KhWriteVarMapping(body->mappings[k], out);
            out.endLine();
        }
        if (body->type & KhPDDBodyMap::kTypeOne) {
            out.put(' ');
            out.integer(body->typeOneSysVar, 3);
            out.endLine();
        }
        if (body->type & KhPDDBodyMap::kTypeTwo) {
            out.put(' ');
            out.integer(body->typeTwoSysVar, 3);
            out.endLine();
        }
    }
}

void KhProbDefData::writeMarkers(std::ostream& os) const {
    writeRealMarkers(os);
    writeFixMarkers(os);
    writeDoubleMarkers(os);
    writeArtificialMarkers(os);
}

void KhProbDefData::writeRealMarkers(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(realMarkers), kRealComment);
    for (int i = 0; i < realMarkers.count(); ++i) {
        const KhPDDRealMarker* m = realMarkers[i];
        if (!m)
            continue;
        out.text("  ");
        out.integer(m->id, 3);
        out.text("   ");
        out.integer(m->predictionType);
        out.put(' ');
        writeWeight(out, m->weight);
        out.text("    ");
        writeNameField(out, m->body);
        out.endLine();
    }
}

void KhProbDefData::writeFixMarkers(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(fixMarkers), kFixComment);
    for (int i = 0; i < fixMarkers.count(); ++i) {
        const KhPDDFixMarker* m = fixMarkers[i];
        if (!m)
            continue;
        out.text("  ");
        out.integer(m->id, 3);
        out.put(' ');
        writeWeight(out, m->weight);
        out.text("  ");
        writeNameField(out, m->body);
        out.endLine();
    }
}

void KhProbDefData::writeDoubleMarkers(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(doubleMarkers), kDoubleComment);
    for (int i = 0; i < doubleMarkers.count(); ++i) {
        const KhPDDDoubleMarker* m = doubleMarkers[i];
        if (!m)
            continue;
        out.text("  ");
        out.integer(m->id, 3);
        out.put(' ');
        out.integer(m->doubleId, 3);
        out.put(' ');
        writeWeight(out, m->weight);
        out.text("    ");
        writeNameField(out, m->body);
        out.endLine();
    }
}

void KhProbDefData::writeArtificialMarkers(std::ostream& os) const {
    KhLineBuffer out(os);
    writeCountLine(out, countOf(artificialMarkers), kArtificialComment);
    for (int i = 0; i < artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* m = artificialMarkers[i];
        if (!m)
            continue;
        out.text("  ");
        out.integer(m->id, 3);
        out.put(' ');
        out.integer(m->secondId, 3);
        out.put(' ');
        writeWeight(out, m->weight);
        out.text("    ");
        writeNameField(out, m->body);
        out.text("    ");
        writeNameField(out, m->secondBody);
        out.endLine();
    }
}

void KhProbDefData::writeIncludes(std::ostream& os) const {
    for (KtDLListReadCursor c(includes); !c.atEnd(); c.next()) {
        const KhPDDInclude* entry = *static_cast<KhPDDInclude* const*>(c.data());
        if (!entry || entry->fileName.isNull())
            continue;
        KtStr fileName(entry->fileName);
        fileName.abbreviateEnvPath(KtDataDirVarName());
        os << "INCLUDE {\n";
        os << "  FILE_NAME: " << fileName << "\n";
        if (!entry->bodyNameSuffix.isNull())
            os << "  BODY_NAME_SUFFIX: " << entry->bodyNameSuffix << "\n";
        os << "  BODY_ID_OFFSET: " << entry->bodyIdOffset << "\n";
        if (entry->sysVarIdOffset != -1)
            os << "  SYS_VAR_ID_OFFSET: " << entry->sysVarIdOffset << "\n";
        os << "}\n";
    }
}

bool KhProbDefData::writeFile(const char* path) const {
    // Nothing is created or replaced for a definition the reader would refuse.
    if (!checkWritable())
        return false;
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Couldn't create file \"%s\".", "Unable to write \"%s\"."},
                      [this](std::ostream& os) {
                          writeHeader(os);
                          writeSections(os);
                          return true;
                      });
}
