// The scale definition file: the reader, which checks the file against the problem
// definition.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhScaleDefDataFileForm.h"
#include "probdata/KhScaleDefTokens.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"

namespace {

const char* const kGlobal = "GLOBAL";

std::string num(long long n) {
    return std::to_string(n);
}

// Appends the collected records to the array in one reallocation.
template <class T> void appendBatch(KtDArray<T>& array, const std::vector<T>& items) {
    if (items.empty())
        return;
    int old = array.count();
    array.reallocate(old + int(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        new (&array[old + int(i)]) T(items[i]);
}

// Records gathered in place, at the end of the array they are for. The array's own storage
// grows by doubling (moved bytewise, as KtDArray moves its elements when it grows) and holds
// unconstructed room beyond the records until finish() gives it back, so that no record (and
// no term list of a mapping) is copied on the way into the definition. Until then the array
// must not be used; finish() runs at the latest when the records are destroyed.
template <class T> class Records {
public:
    explicit Records(KtDArray<T>& array) : _array(array), _base(array.count()) {}
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() { finish(); }

    // A new record, default-constructed, at the end. The records' constructors set every
    // member, so the storage is not cleared first.
    T& add() {
        if (_count == _capacity)
            _grow(_capacity ? 2 * _capacity : 16);
        return *new (&_items[_count++]) T;
    }
    // The same for records read one after another from a text of `size` characters, of which
    // `left` are still to be read: the room grows to what the rest of the text would hold at
    // the rate of the records read so far, so that the records are moved once or twice rather
    // than at every doubling.
    T& add(size_t left, size_t size) {
        if (_count == _capacity)
            _grow(_estimate(left, size));
        return *new (&_items[_count++]) T;
    }
    void dropLast() { _items[--_count].~T(); }
    // Record i of those added.
    T& operator[](size_t i) { return _items[i]; }
    void clear() {
        while (_count > 0)
            dropLast();
    }
    size_t size() const { return _count; }
    // The records of the array, those it held before included.
    long long total() const { return _base + (long long)_count; }

    // Gives the unused room back: the array then holds exactly its records.
    void finish() {
        if (!_items)
            return;
        _array.reallocate(int(total())); // a shrink, which keeps the records in place
        _items = nullptr;
        _capacity = _count = 0;
        _base = _array.count();
    }

private:
    // Room for the records when `left` of the text's `size` characters are still to be read:
    // at least half as much again as now (so that growth stays geometric however the records
    // are laid out), at most 64 times as much (so that a few short records at the start cannot
    // ask for far more than the rest could hold).
    size_t _estimate(size_t left, size_t size) const {
        if (_capacity == 0)
            return 16;
        const size_t least = _capacity + _capacity / 2, most = 64 * _capacity;
        if (left >= size)
            return least;
        const double rest = double(_count) * double(left) / double(size - left);
        const double wanted = double(_count) + rest * 1.0625 + 16;
        return wanted <= double(least) ? least : wanted >= double(most) ? most : size_t(wanted);
    }
    void _grow(size_t capacity) {
        const long long count = _base + (long long)capacity;
        if (count > INT_MAX)
            KtArrayAllocationFailed(count, sizeof(T));
        _array.reallocate(int(count));
        _items = &_array[_base];
        _capacity = capacity;
    }

    KtDArray<T>& _array;
    int _base;            // the records the array held before
    T* _items = nullptr;  // where the records added begin, null before the first
    size_t _count = 0;    // records added
    size_t _capacity = 0; // room for records added
};

// A set of ids. Files mostly give ids in ascending order: while they come so, they are kept in
// that order in a plain array, where an id above the last is a new one; from the first that does
// not, they are held by open addressing over one array, at most half full.
class IdSet {
public:
    // Adds the id; whether it was not held yet.
    bool insert(int id) {
        if (_ascending) {
            if (_sorted.empty() || id > _sorted.back()) {
                _sorted.push_back(id);
                return true;
            }
            _ascending = false;
            for (int held : _sorted)
                _insert(held);
            std::vector<int>().swap(_sorted);
        }
        return _insert(id);
    }
    bool contains(int id) const {
        if (_ascending)
            return std::binary_search(_sorted.begin(), _sorted.end(), id);
        return !_slots.empty() && _slots[_slotOf(id)].used;
    }

private:
    struct Slot {
        int id;
        bool used;
    };

    bool _insert(int id) {
        if (2 * (_count + 1) > _slots.size())
            _grow();
        Slot& slot = _slots[_slotOf(id)];
        if (slot.used)
            return false;
        slot = Slot{id, true};
        ++_count;
        return true;
    }
    // The slot holding the id, or the empty slot where it would go.
    size_t _slotOf(int id) const {
        const size_t mask = _slots.size() - 1;
        uint32_t h = uint32_t(id) * 0x9e3779b1u;
        for (size_t i = (h ^ (h >> 16)) & mask;; i = (i + 1) & mask)
            if (!_slots[i].used || _slots[i].id == id)
                return i;
    }
    void _grow() {
        std::vector<Slot> old(_slots.empty() ? 16 : 2 * _slots.size(), Slot{0, false});
        old.swap(_slots);
        for (const Slot& slot : old)
            if (slot.used)
                _slots[_slotOf(slot.id)] = slot;
    }

    bool _ascending = true;
    std::vector<int> _sorted; // the ids while they come in ascending order
    std::vector<Slot> _slots;
    size_t _count = 0;
};

// Guide overrides of one list: the reader adds them as the sorted insertion would (the first
// override of a variable wins) but merges them into the list once, at the end.
class GuideCollector {
public:
    explicit GuideCollector(KtDArray<GuideOverride>& target) : _target(target) {
        for (int i = 0; i < target.count(); ++i)
            _ids.insert(target[i].sysVarId);
    }
    ~GuideCollector() { flush(); }
    bool has(int id) const { return _ids.contains(id); }
    void add(const GuideOverride& g) {
        if (_ids.insert(g.sysVarId))
            _pending.push_back(g);
    }
    void flush() {
        if (_pending.empty())
            return;
        std::stable_sort(
            _pending.begin(), _pending.end(),
            [](const GuideOverride& a, const GuideOverride& b) { return a.sysVarId < b.sysVarId; });
        std::vector<GuideOverride> merged;
        merged.reserve(_target.count() + _pending.size());
        const GuideOverride* first = _target.items();
        std::merge(first, first + _target.count(), _pending.begin(), _pending.end(),
                   std::back_inserter(merged), [](const GuideOverride& a, const GuideOverride& b) {
                       return a.sysVarId < b.sysVarId;
                   });
        _target.resize(0);
        appendBatch(_target, merged);
        _pending.clear();
    }

private:
    KtDArray<GuideOverride>& _target;
    IdSet _ids;
    std::vector<GuideOverride> _pending;
};

// The text of a section: a view on the file's text, or the string a tag reader gave (kept
// alive here), read up to its first zero byte as a string stream over it would read it.
struct Text {
    KtStr str;
    const char* begin = "";
    const char* end = begin;
    bool null = true;

    Text() = default;
    Text(const char* first, const char* last) : begin(first), end(last), null(false) {}
    Text(const KtStr& s) : str(s) {
        if (!s.isNull()) {
            begin = s.chars();
            end = begin + std::strlen(begin);
            null = false;
        }
    }
    size_t size() const { return size_t(end - begin); }
};

// An input stream over text in memory that can be pointed at other text: set up once per read,
// as setting up a stream costs more than reading a short entry.
class MemoryStream {
public:
    MemoryStream() : _stream(&_buf) {}
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::istream& open(const char* begin, const char* end) {
        _buf.set(begin, end);
        _stream.clear();
        return _stream;
    }
    // Where the reads have got to.
    const char* position() const { return _buf.position(); }

private:
    struct Buf : std::streambuf {
        void set(const char* begin, const char* end) {
            setg(const_cast<char*>(begin), const_cast<char*>(begin), const_cast<char*>(end));
        }
        const char* position() const { return gptr(); }
    };
    Buf _buf;
    std::istream _stream;
};

// Pushes the messages of a list onto the default list, oldest first, and empties it. The
// messages moved are formatted ones, within the message limit, which pushing again keeps as
// they are.
void moveMessages(KtMessageList& from) {
    std::vector<const KtMessage*> messages;
    for (const KtMessage* m = from.first(); m; m = m->next())
        messages.push_back(m);
    for (size_t i = messages.size(); i-- > 0;) {
        if (messages[i]->isWarning())
            KtDefaultMessageList.addWarning(messages[i]->text());
        else
            KtDefaultMessageList.addError(messages[i]->text());
    }
    from.clear();
}

// The messages a stream pushed while the file's text was taken into memory (a zero byte, a
// failing filter), each with the length of the text it had delivered before. They are held back
// until the parse reaches that point of the text, where a reader taking the text from the stream
// as it parses would have had them pushed: before the messages of the entry that reaches it.
class StreamFaults {
public:
    // Takes the messages of the list, pushed when `offset` characters had been delivered.
    void add(size_t offset, KtMessageList& list) {
        _faults.emplace_back();
        _faults.back().offset = offset;
        std::swap(_faults.back().messages, list);
    }
    bool pending() const { return _next < _faults.size(); }
    // The parse has taken the text up to `offset` (and characters beyond it when `beyond`).
    void reach(size_t offset, bool beyond = false) {
        while (_next < _faults.size() && (beyond || _faults[_next].offset < offset))
            moveMessages(_faults[_next++].messages);
    }
    void reachEnd() { reach(0, true); }

private:
    struct Fault {
        size_t offset = 0;
        KtMessageList messages;
    };
    std::vector<Fault> _faults;
    size_t _next = 0;
};

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The inner text of a block whose closing '}' stands at `close`, as KtReadTag gives it for
// text without carriage returns, zero bytes or backslashes: each line from its first
// character that is not a blank, a comment line as an empty line, and a nested block's
// closing line as "}" alone.
KtStr innerCopy(const char* inner, const char* close) {
    const char* last = close; // the start of the closing line
    while (last != inner && last[-1] != '\n')
        --last;
    std::string copy;
    for (const char* line = inner; line != last;) {
        const char* lineEnd =
            static_cast<const char*>(std::memchr(line, '\n', size_t(last - line)));
        const char* c = line;
        while (*c == ' ' || *c == '\t')
            ++c;
        if (*c == '}')
            copy += '}';
        else if (*c != '#')
            copy.append(c, lineEnd);
        copy += '\n';
        line = lineEnd + 1;
    }
    return KtStr(copy.data(), int(copy.size()));
}

// The entries of the file after its header, read from its text in memory with the rules of
// KtReadTag. A block whose inner text is only ever read as tokens is given as a view on the
// file's text: the tokens read it as they read the inner text KtReadTag would copy (indentation,
// comment lines and the comments of closing lines are blanks to them), as long as the text holds
// no carriage return or zero byte, which the copy would drop. Every other entry, and every
// entry of a text that holds either, goes through KtReadTag itself, from the entry's first line.
class EntryReader {
public:
    // Over [begin, end), which ends in a zero byte, with the messages of the stream it came
    // from; `plain` when the text holds no carriage return and no zero byte.
    // `marks`, when given, holds the offset of every '{', '}' and backslash of the text, in order.
    EntryReader(const char* begin, const char* end, bool plain, const std::vector<uint32_t>* marks,
                StreamFaults& faults)
        : _begin(begin), _p(begin), _end(end), _faults(faults), _views(plain), _marks(marks) {}

    // As KtReadTag: false after an error (the tag of a block set); at the end of the text true
    // with the tag left as it was.
    bool next(KtStr& tag, Text& value);

private:
    bool _delegate(KtStr& tag, Text& value) {
        const char* first = _p;
        KtStr text;
        bool ok = true;
        if (_faults.pending()) {
            // Read once to learn how far the entry reaches; its own messages follow the
            // stream's up to there, so an entry with messages is read again onto the list.
            KtMessageList own;
            std::istream& in = _stream.open(first, _end);
            ok = KtReadTag(in, &tag, &text, nullptr, &own);
            _p = _stream.position();
            _faults.reach(size_t(_p - _begin), in.eof());
            if (!own.hasMessages()) {
                value = Text(text);
                return ok;
            }
            tag = KtStr();
            text = KtStr();
        }
        std::istream& in = _stream.open(first, _end);
        ok = KtReadTag(in, &tag, &text, nullptr, &KtDefaultMessageList);
        _p = _stream.position();
        value = Text(text);
        return ok;
    }
    // The block's end as KtScanBlock finds it, its messages after the stream's up to there.
    KtBlockEnd _scanBlock(const char* inner, const KtStr& tag) {
        KtBlockEnd block;
        if (_plainBlock(inner, block)) {
            _faults.reach(size_t(block.next - _begin), block.next == _end && _end[-1] != '\n');
            return block;
        }
        if (!_faults.pending())
            return KtScanBlock(inner, tag, &KtDefaultMessageList);
        KtMessageList own;
        block = KtScanBlock(inner, tag, &own);
        // A block that ends the text without a line end, or is not closed, was read to the end.
        const bool beyond =
            block.next == _end && (own.hasMessages() || _end == inner || _end[-1] != '\n');
        _faults.reach(size_t(block.next - _begin), beyond);
        if (own.hasMessages())
            block = KtScanBlock(inner, tag, &KtDefaultMessageList);
        return block;
    }

    // The end of a block without nested blocks or continued lines, found as KtScanBlock finds
    // it but without looking at every line: the block ends at the first '}' that begins a line
    // (after blanks), if nothing before it holds a '{' or a backslash and the closing line holds
    // nothing but blanks and a comment after it. False for any other block (or an unclosed one),
    // which KtScanBlock scans. The text holds no carriage return and no zero byte but the one
    // at its end, so that the braces and backslashes noted while the text was taken (or one
    // pass over the block) give the first brace or backslash.
    bool _plainBlock(const char* inner, KtBlockEnd& block) const {
        const char* close = inner;
        for (;;) {
            close = _nextMark(close);
            if (close == _end || *close != '}')
                return false;
            const char* c = close;
            while (c != inner && (c[-1] == ' ' || c[-1] == '\t'))
                --c;
            if (c == inner || c[-1] == '\n')
                break;
            ++close;
        }
        const char* c = close + 1;
        while (c != _end && (*c == ' ' || *c == '\t'))
            ++c;
        if (c != _end && *c == '#') {
            const void* nl = std::memchr(c, '\n', size_t(_end - c));
            c = nl ? static_cast<const char*>(nl) : _end;
        }
        if (c != _end && *c != '\n')
            return false;
        block.end = close;
        block.next = c == _end ? _end : c + 1;
        return true;
    }

    // The first '{', '}' or backslash at or after p, or the end.
    const char* _nextMark(const char* p) const {
        if (!_marks)
            return p + std::strcspn(p, "}{\\");
        const auto next = std::lower_bound(_marks->begin(), _marks->end(), uint32_t(p - _begin));
        return next == _marks->end() ? _end : _begin + *next;
    }

    const char* _begin;
    const char* _p;
    const char* _end; // the text's end, where a zero byte stands
    StreamFaults& _faults;
    bool _views;
    const std::vector<uint32_t>* _marks;
    MemoryStream _stream;
};

// The blocks read only as tokens.
bool isTokenBlock(const char* name, size_t n) {
    static const char* const names[] = {"REAL_WEIGHT_OVERRIDES",
                                        "ARTIFICIAL_PAIR_WEIGHT_OVERRIDES",
                                        "LIMIT_ADJUSTMENTS",
                                        "SCALING_VARIABLES",
                                        "BODY_SCALINGS",
                                        "GLOBAL_CONSTRAINTS",
                                        "TEMPS"};
    for (const char* candidate : names)
        if (std::strlen(candidate) == n && std::memcmp(candidate, name, n) == 0)
            return true;
    return false;
}

bool EntryReader::next(KtStr& tag, Text& value) {
    for (;;) {
        if (_p == _end) {
            // A reader from the stream would have asked it for more here.
            _faults.reachEnd();
            return true;
        }
        const char* nl = static_cast<const char*>(std::memchr(_p, '\n', size_t(_end - _p)));
        const char* lineEnd = nl ? nl : _end;
        if (!_views || size_t(lineEnd - _p) > KtMaxTagLineLength)
            return _delegate(tag, value);
        const char* c = _p;
        while (c != lineEnd && (*c == ' ' || *c == '\t'))
            ++c;
        if (c == lineEnd || *c == '#') {
            _p = nl ? nl + 1 : _end;
            continue;
        }
        // "NAME {" with blanks around, a token block's name: anything else is KtReadTag's.
        const char* name = c;
        while (c != lineEnd && isNameChar(*c))
            ++c;
        const size_t n = size_t(c - name);
        while (c != lineEnd && (*c == ' ' || *c == '\t'))
            ++c;
        if (n == 0 || c == lineEnd || *c != '{')
            return _delegate(tag, value);
        ++c;
        while (c != lineEnd && (*c == ' ' || *c == '\t'))
            ++c;
        if (c != lineEnd)
            return _delegate(tag, value);

        const char* const entry = _p;
        tag = KtStr(name, int(n));
        const char* inner = nl ? nl + 1 : _end;
        const KtMessageMark mark = KtDefaultMessageList.mark();
        KtBlockEnd block = _scanBlock(inner, tag);
        _p = block.next;
        if (KtDefaultMessageList.errorSince(mark))
            return false;
        if (isTokenBlock(name, n)) {
            value = Text(inner, block.end);
            return true;
        }
        // Other blocks are read as tagged text, from the inner text as KtReadTag copies it;
        // one with a continued line is left to KtReadTag (the scan above pushed nothing, and
        // neither will it).
        if (std::memchr(inner, '\\', size_t(block.end - inner))) {
            _p = entry;
            tag = KtStr();
            return _delegate(tag, value);
        }
        value = Text(innerCopy(inner, block.end));
        return true;
    }
}

// A name's characters in a form that a table compares without reading them again: its hash, and
// its first and last eight characters as two words (a name of up to eight characters in the
// first alone), so that only the characters between those of a name longer than sixteen are
// compared where they lie.
struct NameKey {
    uint64_t head = 0, tail = 0;
    uint32_t hash = 0;

    explicit NameKey(std::string_view name) {
        const char* p = name.data();
        const size_t n = name.size();
        uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
        if (n <= 8) {
            head = shortWord(p, n);
            h = (h ^ head) * 0xbf58476d1ce4e5b9ULL;
        } else {
            head = load(p);
            tail = load(p + n - 8);
            for (size_t i = 8; i + 8 < n; i += 8) {
                h = (h ^ load(p + i)) * 0xbf58476d1ce4e5b9ULL;
                h ^= h >> 29;
            }
            h = (h ^ head) * 0xbf58476d1ce4e5b9ULL;
            h ^= h >> 29;
            h = (h ^ tail) * 0xbf58476d1ce4e5b9ULL;
        }
        h ^= h >> 32; // the high bits of the last product into the low bits that pick a slot
        h *= 0x94d049bb133111ebULL;
        h ^= h >> 29;
        hash = uint32_t(h ^ (h >> 32));
    }
    bool operator==(const NameKey& other) const {
        return hash == other.hash && head == other.head && tail == other.tail;
    }

    static uint64_t load(const char* p) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }
    // Up to eight characters as a word, the same word for the same characters of one length.
    static uint64_t shortWord(const char* p, size_t n) {
        if (n >= 4) {
            uint32_t first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            return first | uint64_t(last) << 32;
        }
        if (n == 0)
            return 0;
        return uint64_t(static_cast<unsigned char>(p[0])) |
               uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
               uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
    }
};

// Names to values, the first value of each name kept: open addressing over an array of small
// slots, each holding the hash of its name and the index of its entry, and the entries (the
// name's key, length and characters, and the value) in an array of their own, so that a probe
// reads an entry only when the hashes match, and the name's characters only for a long name
// whose key and length match. The names are views on text that outlives the table.
template <class V> class NameTable {
public:
    void reserve(size_t count) {
        _entries.reserve(count);
        size_t capacity = 16;
        while (capacity < 2 * count)
            capacity *= 2;
        if (capacity > _slots.size())
            _rehash(capacity);
    }
    // Adds the name unless it is held; whether it was added.
    bool add(std::string_view name, V value) {
        // At most half full, so that probes stay short.
        if (2 * (_entries.size() + 1) > _slots.size())
            _rehash(_slots.empty() ? 16 : 2 * _slots.size());
        const NameKey key(name);
        Slot& slot = _slots[_slotOf(name, key)];
        if (slot.entry)
            return false;
        _entries.push_back(
            Entry{key, name.data() ? name.data() : "", uint32_t(name.size()), value});
        slot = Slot{key.hash, uint32_t(_entries.size())};
        return true;
    }
    // The names found last are kept by their hash in a few slots of their own, which stay at
    // hand where the same names come again and again.
    const V* find(std::string_view name) {
        if (_slots.empty())
            return nullptr;
        const NameKey key(name);
        uint32_t& recent = _recent[key.hash % kRecent];
        if (recent && name.size() <= 16) {
            const Entry& e = _entries[recent - 1];
            if (e.key == key && e.length == name.size())
                return &e.value;
        }
        const Slot& slot = _slots[_slotOf(name, key)];
        if (!slot.entry)
            return nullptr;
        recent = slot.entry;
        return &_entries[slot.entry - 1].value;
    }

private:
    struct Entry {
        NameKey key;
        const char* chars;
        uint32_t length;
        V value;
    };
    struct Slot {
        uint32_t hash;
        uint32_t entry; // the entry's index + 1, 0 in an empty slot
    };

    // The slot holding the name, or the empty slot where it would go.
    size_t _slotOf(std::string_view name, const NameKey& key) const {
        const size_t mask = _slots.size() - 1;
        for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = _slots[i];
            if (!slot.entry)
                return i;
            if (slot.hash != key.hash)
                continue;
            const Entry& e = _entries[slot.entry - 1];
            if (e.key == key && e.length == name.size() &&
                (name.size() <= 16 ||
                 std::memcmp(e.chars + 8, name.data() + 8, name.size() - 16) == 0))
                return i;
        }
    }

    void _rehash(size_t capacity) {
        std::vector<Slot> old(capacity, Slot{0, 0});
        old.swap(_slots);
        const size_t mask = _slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.entry)
                continue;
            size_t i = slot.hash & mask;
            while (_slots[i].entry)
                i = (i + 1) & mask;
            _slots[i] = slot;
        }
    }

    static constexpr size_t kRecent = 64;

    std::vector<Entry> _entries;
    std::vector<Slot> _slots;
    uint32_t _recent[kRecent] = {}; // an entry's index + 1, or 0
};

// Names in a fixed order (the bodies or the variable descriptions of a problem definition),
// indexed by name: the index holds what a look-up compares (each name's key and length), so that
// it reads the characters of a name only for a long name that matches. The names are keyed by
// their characters up to the first zero byte, and stay where they are while the index lives.
// Entries are only listed until the first look-up by name; the table is then built in one go,
// its slots filled in their order rather than scattered, which matters when the table is far
// larger than the caches.
class NameIndex {
public:
    void reserve(size_t count) {
        _entries.reserve(count);
        _expected = std::max(_expected, count);
    }
    // Adds the next entry: a name (null for an entry that no name finds) with its key.
    void add(const char* name, std::string_view text, const NameKey& key) {
        _entries.push_back(Entry{key, name, uint32_t(text.size()), false});
        if (_built && name)
            _insert(_entries.size() - 1);
    }
    void add(const char* name) {
        const std::string_view text = name ? std::string_view(name) : std::string_view();
        add(name, text, NameKey(text));
    }

    size_t size() const { return _entries.size(); }
    // The first entry of the name, or -1.
    int find(std::string_view text, const NameKey& key) {
        if (!_built)
            _build();
        return int(_slots[_slotOf(text, key)].entry) - 1;
    }
    // Whether entry i has the name and is the first entry of it.
    bool isFirst(size_t i, std::string_view text, const NameKey& key) {
        if (!_built)
            _build();
        const Entry& e = _entries[i];
        return e.first && _same(e, text, key);
    }

private:
    struct Entry {
        NameKey key;
        const char* chars; // null for an entry that no name finds
        uint32_t length;
        bool first; // the first entry of its name, once the table is built
    };
    // A slot holds the hash of its entry's name, so that a probe looks at the entry only when
    // the hashes match.
    struct Slot {
        uint32_t hash;
        uint32_t entry; // the entry's index + 1, 0 in an empty slot
    };

    static bool _same(const Entry& e, std::string_view text, const NameKey& key) {
        return e.key == key && e.length == text.size() &&
               (text.size() <= 16 ||
                std::memcmp(e.chars + 8, text.data() + 8, text.size() - 16) == 0);
    }
    // The slot of the name's first entry, or the empty slot where it would go.
    size_t _slotOf(std::string_view text, const NameKey& key) const {
        const size_t mask = _slots.size() - 1;
        for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = _slots[i];
            if (slot.entry == 0)
                return i;
            if (slot.hash == key.hash && _same(_entries[slot.entry - 1], text, key))
                return i;
        }
    }
    void _insert(size_t i) {
        // At most half full, so that probes stay short.
        if (2 * (_count + 1) > _slots.size()) {
            _build();
            return;
        }
        Entry& e = _entries[i];
        Slot& slot = _slots[_slotOf(std::string_view(e.chars, e.length), e.key)];
        e.first = slot.entry == 0;
        if (e.first) {
            slot = Slot{e.key.hash, uint32_t(i + 1)};
            ++_count;
        }
    }
    // Fills a new table with every entry, in the order of the slots they are hashed to (the
    // entries of one slot in their own order, so that the first of a name stays the first).
    void _build() {
        _built = true;
        size_t capacity = 16;
        while (capacity < 2 * std::max(_entries.size(), _expected) + 2)
            capacity *= 2;
        _slots.assign(capacity, Slot{0, 0});
        _count = 0;
        const size_t mask = capacity - 1;
        int shift = 0;
        while ((capacity >> shift) > kGroups)
            ++shift;
        size_t starts[kGroups + 1] = {};
        for (const Entry& e : _entries)
            if (e.chars)
                ++starts[((e.key.hash & mask) >> shift) + 1];
        for (size_t g = 0; g < kGroups; ++g)
            starts[g + 1] += starts[g];
        std::vector<uint32_t> order(starts[kGroups]);
        for (size_t i = 0; i < _entries.size(); ++i)
            if (_entries[i].chars)
                order[starts[(_entries[i].key.hash & mask) >> shift]++] = uint32_t(i);
        for (uint32_t i : order) {
            Entry& e = _entries[i];
            Slot& slot = _slots[_slotOf(std::string_view(e.chars, e.length), e.key)];
            e.first = slot.entry == 0;
            if (e.first) {
                slot = Slot{e.key.hash, i + 1};
                ++_count;
            }
        }
    }
    static constexpr size_t kGroups = 256;

    std::vector<Entry> _entries;
    std::vector<Slot> _slots;
    size_t _count = 0;
    size_t _expected = 0; // the entries the table is made for
    bool _built = false;
};

// Asks for the memory at p to be fetched. g++ drops __builtin_prefetch here, so on x86 the
// instruction is given directly.
inline void prefetch(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// Whether the n characters at a and b are the same: names are short, so a word at a time, and
// the last word read from the end of both.
inline bool sameChars(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (NameKey::load(a + i) != NameKey::load(b + i))
                return false;
        return NameKey::load(a + n - 8) == NameKey::load(b + n - 8);
    }
    return NameKey::shortWord(a, n) == NameKey::shortWord(b, n);
}

// Whether the tag is the name, as comparing them as strings gives it (up to the tag's first zero
// byte): its characters and the zero after them.
inline bool is(const KtStr& tag, const char* name) {
    const size_t n = std::strlen(name);
    return !tag.isNull() && size_t(tag.length()) >= n && sameChars(tag.chars(), name, n + 1);
}

// Whether a string is exactly the text (which holds no zero byte).
inline bool isExactly(const KtStr& s, std::string_view text) {
    return !s.isNull() && size_t(s.length()) == text.size() &&
           sameChars(s.chars(), text.data(), text.size());
}

// What the reader asks of the problem definition. Files mostly name the bodies and variables in
// the definition's order, so the one after the one found last is tried first, on its record;
// the names are indexed as the guesses pass them, and all of them only when a guess fails.
class ProbDefIndex {
public:
    explicit ProbDefIndex(const KhProbDefData& probDef)
        : def(probDef), realCount(probDef.realMarkers.count()) {}

    const KhProbDefData& def;
    const int realCount;

    // The id of the first variable with the description.
    const int* sysVarId(std::string_view description) {
        const NameKey key(description);
        const int count = def.sysVars.count();
        if (!_sysVarsIndexed) {
            const size_t next = _sysVars.size();
            if (next < size_t(count)) {
                if (next == 0) {
                    _sysVars.reserve(size_t(count));
                    _sysVarIds.reserve(size_t(count));
                }
                const KhPDDSysVar* v = def.sysVars[int(next)];
                if (v && isExactly(v->description, description)) {
                    _sysVars.add(v->description.chars(), description, key);
                    _sysVarIds.push_back(v->id);
                    if (next + kAhead < size_t(count))
                        if (const KhPDDSysVar* ahead = def.sysVars[int(next + kAhead)])
                            prefetch(ahead);
                    if (next + kAhead / 2 < size_t(count))
                        if (const KhPDDSysVar* ahead = def.sysVars[int(next + kAhead / 2)])
                            if (const char* chars = ahead->description.chars())
                                prefetch(chars);
                    // An earlier variable may have the same description.
                    return &_sysVarIds[size_t(_sysVars.find(description, key))];
                }
            }
            _sysVarsIndexed = true;
            for (int i = int(next); i < count; ++i) {
                if (i + int(kAhead) < count)
                    prefetch(def.sysVars[i + int(kAhead)]);
                const KhPDDSysVar* v = def.sysVars[i];
                _sysVars.add(v ? v->description.chars() : nullptr);
                _sysVarIds.push_back(v ? v->id : 0);
            }
        } else if (_nextSysVar < _sysVars.size() &&
                   _sysVars.isFirst(_nextSysVar, description, key)) {
            return &_sysVarIds[_nextSysVar++];
        }
        const int found = _sysVars.find(description, key);
        if (found < 0)
            return nullptr;
        _nextSysVar = size_t(found) + 1;
        return &_sysVarIds[size_t(found)];
    }

    bool hasBody(const KtStr& name) { return _body(view(name)) >= 0; }

    // A name read from the file (never holding a zero byte) as a string, into `out`: the
    // problem definition's own string when it has a body of exactly that name (shared, not
    // copied), else a new one. *known tells whether it names a body, as hasBody would.
    void name(std::string_view text, bool* known, KtStr& out) {
        const int body = _body(text);
        *known = body >= 0;
        if (*known) {
            const KtStr& held = def.bodyMaps[body]->name;
            if (size_t(held.length()) == text.size()) {
                out = held;
                return;
            }
        }
        out = KtStr(text.data(), int(text.size()));
    }

    // The description of the first variable with the id, null when there is none; only
    // messages ask, so the ids are indexed at the first question.
    KtStr description(int id) {
        if (!_descriptions) {
            _descriptions.reset(new std::unordered_map<int, KtStr>);
            for (int i = 0; i < def.sysVars.count(); ++i)
                if (const KhPDDSysVar* v = def.sysVars[i])
                    _descriptions->emplace(v->id, v->description);
        }
        auto d = _descriptions->find(id);
        return d != _descriptions->end() ? d->second : KtStr();
    }

private:
    // The index of a body of the name, or -1: the guessed body while every guess holds (the
    // whole string must be the name), from the first failed guess on the first body of the
    // name (which the body after the last one found still mostly is).
    int _body(std::string_view text) {
        const int count = def.bodyMaps.count();
        const NameKey key(text);
        if (!_bodiesIndexed) {
            const size_t next = _bodies.size();
            if (next < size_t(count)) {
                if (next == 0)
                    _bodies.reserve(size_t(count));
                const KhPDDBodyMap* guess = def.bodyMaps[int(next)];
                if (guess && !text.empty() && isExactly(guess->name, text)) {
                    _bodies.add(guess->name.chars(), text, key);
                    // The records of the bodies guessed after it, and the strings of the nearer
                    // ones, are fetched while this one is read.
                    if (next + kAhead < size_t(count))
                        if (const KhPDDBodyMap* ahead = def.bodyMaps[int(next + kAhead)])
                            prefetch(&ahead->name);
                    if (next + kAhead / 2 < size_t(count))
                        if (const KhPDDBodyMap* ahead = def.bodyMaps[int(next + kAhead / 2)])
                            if (const char* chars = ahead->name.chars())
                                prefetch(chars);
                    return int(next);
                }
            }
            // The names not guessed yet are gathered in one pass: the records lie scattered in
            // memory, and a loop doing nothing else fetches many of them at once.
            _bodiesIndexed = true;
            for (int i = int(next); i < count; ++i) {
                if (i + int(kAhead) < count)
                    if (const KhPDDBodyMap* ahead = def.bodyMaps[i + int(kAhead)])
                        prefetch(&ahead->name);
                const KhPDDBodyMap* body = def.bodyMaps[i];
                _bodies.add(body ? body->name.chars() : nullptr);
            }
        } else if (_nextBody < _bodies.size() && _bodies.isFirst(_nextBody, text, key)) {
            return int(_nextBody++);
        }
        const int found = _bodies.find(text, key);
        if (found >= 0)
            _nextBody = size_t(found) + 1;
        return found;
    }

    static constexpr size_t kAhead = 8;

    NameIndex _sysVars;           // the variables' descriptions, as far as listed
    std::vector<int> _sysVarIds;  // the id of each variable listed
    bool _sysVarsIndexed = false; // whether all are listed
    size_t _nextSysVar = 0;       // the variable tried first once all are listed
    NameIndex _bodies;            // the bodies' names, as far as listed
    bool _bodiesIndexed = false;  // whether all are listed
    size_t _nextBody = 0;         // the body tried first once all are listed
    std::unique_ptr<std::unordered_map<int, KtStr>> _descriptions;
};

// Whether the text at p is the text at `from` for `size` characters and the one after them, both
// standing before `end`. A read in the common forms takes the same characters and gives the same
// values from the same text, as it looks at nothing beyond the character after what it takes.
inline bool sameText(const char* p, const char* from, size_t size, const char* end) {
    if (size_t(end - p) <= size)
        return false;
    return sameChars(p, from, size + 1); // the character after them too
}

// The values of the last piece of a kind read in a section (a weight, the limits of a limit
// adjustment, a temp's position, a global constraint's vectors) and where its text lay: a piece
// whose text repeats that of the last one is not read again, as reading it would take the same
// characters and give the same values. Only pieces read without a message are kept.
template <class V> class RepeatedPiece {
public:
    explicit RepeatedPiece(const char* end) : _end(end) {}

    // When the text at the tokens repeats the last piece, its values, the piece taken.
    bool take(KhScaleTokens& tokens, V& values) const {
        const char* const p = tokens.position();
        if (!_from || !sameText(p, _from, _size, _end))
            return false;
        values = _values;
        tokens.rewind(p + _size);
        return true;
    }
    // The piece read from `from` up to where the tokens stand, and its values.
    void keep(const char* from, const KhScaleTokens& tokens, const V& values) {
        _from = from;
        _size = size_t(tokens.position() - from);
        _values = values;
    }
    // The piece at the tokens: the last values when its text repeats the last piece, else what
    // `read(values)` reads, kept for the next piece; false when `read` fails.
    template <class Read> bool takeOrRead(KhScaleTokens& tokens, V& values, Read read) {
        if (take(tokens, values))
            return true;
        const char* const from = tokens.position();
        if (!read(values))
            return false;
        keep(from, tokens, values);
        return true;
    }

private:
    const char* const _end;
    const char* _from = nullptr;
    size_t _size = 0;
    V _values{};
};

class ScaleDefReader {
public:
    ScaleDefReader(KhScaleDefData& def, const KhProbDefData& probDef, bool lenient)
        : _def(def), _index(probDef), _lenient(lenient), _reals(def.realWeightOverrides),
          _artificials(def.artificialWeightOverrides), _limits(def.limitOverrides),
          _scalingVars(def.scalingVars), _bodyScalings(def.bodyScalings),
          _positions(def.positionConstraints), _globals(def.globalConstraints), _temps(def.temps),
          _guides(def.guideOverrides) {}
    ~ScaleDefReader() { _commit(); }

    void readSections(EntryReader& in);

private:
    bool _failed() const { return KtDefaultMessageList.errorSince(_mark); }
    // An error, or a warning when the read is lenient.
    void _mismatch(const std::string& text) { KhScaleReport(!_lenient, text); }

    bool _nextTag(EntryReader& in, KtStr& tag, Text& value) {
        tag = KtStr();
        value = Text();
        return in.next(tag, value);
    }

    void _readRealCount(const Text& text);
    void _readRealWeightOverrides(const Text& text);
    void _readArtificialWeightOverrides(const Text& text);
    void _readLimitAdjustments(const Text& text, Records<LimitOverride>& target);
    void _readScalingVariables(const Text& text);
    bool _readPose(const KtStr& text, Pose& pose);
    void _readGuideOverride(const KtStr& text, GuideCollector& target);
    void _readBodyScalings(const Text& text);
    void _readPositionConstraint(const KtStr& text, Records<PositionConst>& target);
    bool _positionConstraint(const KtStr& text, PositionConst& c);
    void _readGlobalConstraints(const Text& text, Records<GlobalConst>& target);
    void _readTemps(const Text& text);

    bool _sysVarRef(KhScaleTokens& tokens, const KhScaleLabel& what, int& id);
    bool _scalingVarRef(KhScaleTokens& tokens, const KhScaleLabel& what, int& n);
    bool _mapping(KhScaleTokens& tokens, const KhScaleLabel& what, Mapping& mapping);
    bool _quickScalingVarRef(KhScaleTokens& tokens, size_t place, int& n);
    // The pieces of the last body scaling read in one pass, where its text lies.
    // The values of a mapping as read: its code, its constant and (up to a few) its terms.
    struct MappingValues {
        static constexpr int kTerms = 4;
        int code = 0;
        ScaleFloat constant;
        int terms = -1; // -1 for more terms than are kept
        int vars[kTerms] = {};
        ScaleFloat factors[kTerms];
    };
    struct BodyPieces {
        struct Piece {
            const char* from = nullptr;
            size_t size = 0;
        };
        static constexpr int kPieces = 4; // the axes and the three mappings
        bool read = false;                // whether the pieces are those of the last record
        Piece pieces[kPieces];
        KtPoint axes[3];
        MappingValues mappings[3];
    };
    bool _quickMapping(KhScaleTokens& tokens, size_t& place, Mapping& mapping,
                       MappingValues& values);
    bool _quickBodyScaling(KhScaleTokens& tokens, KhScaleDefData::BodyParams_t& b, BodyPieces& last,
                           const char* end);
    void _dropUnknownBody(const KhScaleDefData::BodyParams_t& b);
    bool _bodyName(KhScaleTokens& tokens, KtStr& name, bool* known, const KhScaleLabel& what);
    bool _rotation(const KtStr& text, KtMatrix3& rotation);
    void _commit();

    KhScaleDefData& _def;
    ProbDefIndex _index;
    bool _lenient;
    const KtMessageMark _mark = KtDefaultMessageList.mark();

    // Records gathered during the read and put into the definition at its end.
    Records<KhScaleDefData::RealWeightOverride_t> _reals;
    Records<KhScaleDefData::ArtificialWeightOverride_t> _artificials;
    Records<LimitOverride> _limits;
    Records<KhScaleDefData::ScaleVar> _scalingVars;
    // The first variable of each name, keyed by the name its record holds (which stays put
    // while the records move).
    NameTable<int> _scalingVarByName;
    // The variable each place of the last body scaling read in one pass named (0 for none).
    static constexpr size_t kRefPlaces = 12;
    int _lastRefs[kRefPlaces] = {};
    // How often each place's guess has held lately (0 to 3): a place is guessed at only from 2
    // on, so that files whose references do not come in turn do not pay for two wrong names
    // (each a cache miss in a large file) before every look-up.
    unsigned char _refTrust[kRefPlaces] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<Pose*> _poses;
    Records<KhScaleDefData::BodyParams_t> _bodyScalings;
    Records<PositionConst> _positions;
    Records<GlobalConst> _globals;
    Records<KhScaleDefData::TempData_t> _temps;
    GuideCollector _guides;

    // The streams over the tagged sections being read, one per level of nesting (a pose holds
    // sections of its own), each set up once per read.
    // The entries of a section's text, as KtReadTag reads them from a stream over it. In a
    // text without backslashes or carriage returns (up to its zero byte), empty lines, comment
    // lines and "tag: value" lines are taken in place, as KtReadTag takes them; a block, or any
    // other line, is read by KtReadTag from its first line.
    class Section {
    public:
        Section(ScaleDefReader& reader, const KtStr& text)
            : _depth(reader._depth), _text(text), _p(_text.begin), _stream(reader._sectionStream()),
              _inPlace(!std::memchr(_p, '\\', size_t(_text.end - _p)) &&
                       !std::memchr(_p, '\r', size_t(_text.end - _p))) {
            if (!_inPlace)
                _in = &_stream.open(_text.begin, _text.end);
        }
        ~Section() { --_depth; }

        // As KtReadTag, with the tag and the value null first.
        bool next(KtStr& tag, KtStr& value, bool* simple = nullptr) {
            tag = KtStr();
            value = KtStr();
            if (!_inPlace)
                return KtReadTag(*_in, &tag, &value, simple, &KtDefaultMessageList);
            for (;;) {
                if (_p == _text.end)
                    return true;
                const char* line = _p;
                const char* nl =
                    static_cast<const char*>(std::memchr(line, '\n', size_t(_text.end - line)));
                const char* lineEnd = nl ? nl : _text.end;
                if (size_t(lineEnd - line) > KtMaxTagLineLength)
                    return _delegate(line, tag, value, simple);
                const char* b = line;
                while (b != lineEnd && trimmed(*b))
                    ++b;
                if (simple)
                    *simple = false;
                if (b == lineEnd || *b == '#') {
                    _p = nl ? nl + 1 : _text.end;
                    continue;
                }
                const char* colon =
                    static_cast<const char*>(std::memchr(b, ':', size_t(lineEnd - b)));
                if (!colon)
                    return _block(line, b, lineEnd, tag, value, simple);
                const char* tagEnd = colon;
                while (tagEnd != b && trimmed(tagEnd[-1]))
                    --tagEnd;
                const char* v = colon + 1;
                const char* vEnd = lineEnd;
                while (v != vEnd && trimmed(*v))
                    ++v;
                while (vEnd != v && trimmed(vEnd[-1]))
                    --vEnd;
                tag = KtStr(b, int(tagEnd - b));
                value = v != vEnd ? KtStr(v, int(vEnd - v)) : KtStr("");
                if (simple)
                    *simple = true;
                _p = nl ? nl + 1 : _text.end;
                return true;
            }
        }

    private:
        // White space as KtReadTag trims it.
        static bool trimmed(char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }
        // A line "NAME {" with blanks around: a block, found as KtReadTag finds it and given
        // as it copies it. Any other line without ':' is KtReadTag's.
        bool _block(const char* line, const char* b, const char* lineEnd, KtStr& tag, KtStr& value,
                    bool* simple) {
            const char* c = b;
            while (c != lineEnd && isNameChar(*c))
                ++c;
            const char* nameEnd = c;
            while (c != lineEnd && (*c == ' ' || *c == '\t'))
                ++c;
            if (nameEnd == b || c == lineEnd || *c != '{')
                return _delegate(line, tag, value, simple);
            ++c;
            while (c != lineEnd && (*c == ' ' || *c == '\t'))
                ++c;
            if (c != lineEnd)
                return _delegate(line, tag, value, simple);
            tag = KtStr(b, int(nameEnd - b));
            const char* inner = lineEnd == _text.end ? lineEnd : lineEnd + 1;
            const KtMessageMark mark = KtDefaultMessageList.mark();
            const KtBlockEnd block = KtScanBlock(inner, tag, &KtDefaultMessageList);
            _p = block.next;
            if (KtDefaultMessageList.errorSince(mark))
                return false;
            value = innerCopy(inner, block.end);
            return true;
        }
        bool _delegate(const char* line, KtStr& tag, KtStr& value, bool* simple) {
            std::istream& in = _stream.open(line, _text.end);
            const bool ok = KtReadTag(in, &tag, &value, simple, &KtDefaultMessageList);
            _p = _stream.position();
            return ok;
        }

        int& _depth;
        const Text _text;
        const char* _p;
        MemoryStream& _stream;
        const bool _inPlace;
        std::istream* _in = nullptr;
    };
    MemoryStream& _sectionStream() {
        if (size_t(_depth) == _sectionStreams.size())
            _sectionStreams.emplace_back(new MemoryStream);
        return *_sectionStreams[size_t(_depth++)];
    }
    std::vector<std::unique_ptr<MemoryStream>> _sectionStreams;
    int _depth = 0;
};

void ScaleDefReader::_commit() {
    _reals.finish();
    _artificials.finish();
    _limits.finish();
    _scalingVars.finish();
    appendBatch(_def.poses, _poses);
    _bodyScalings.finish();
    _positions.finish();
    _globals.finish();
    _temps.finish();
    _guides.flush();
    _poses.clear();
}

void ScaleDefReader::readSections(EntryReader& in) {
    KtStr tag;
    Text value, realCountText, weightText, realOverrides, artificialOverrides, limits;

    // Group A, ended by LIMIT_ADJUSTMENTS.
    for (;;) {
        if (!_nextTag(in, tag, value))
            return;
        if (tag.isNull()) {
            KtReportError("Missing LIMIT_ADJUSTMENTS section.");
            return;
        }
        if (is(tag, "REAL_COUNT")) {
            realCountText = value;
        } else if (is(tag, "DEFAULT_REAL_WEIGHT")) {
            weightText = value;
        } else if (is(tag, "REAL_WEIGHT_OVERRIDES")) {
            realOverrides = value;
        } else if (is(tag, "ARTIFICIAL_PAIR_WEIGHT_OVERRIDES")) {
            artificialOverrides = value;
        } else if (is(tag, "LIMIT_ADJUSTMENTS")) {
            limits = value;
            break;
        } else {
            KhScaleError("Unexpected tag '" + str(tag) + "' specified.");
            return;
        }
    }

    if (realCountText.null) {
        KtReportError("No 'REAL_COUNT' specified.");
        return;
    }
    _readRealCount(realCountText);
    if (_failed())
        return;

    if (weightText.null) {
        KtReportError("No 'DEFAULT_REAL_WEIGHT' specified.");
        return;
    }
    {
        KhScaleTokens tokens(weightText.begin, weightText.end);
        if (!tokens.readReal(_def.defaultRealWeight, "real weight"))
            return;
    }

    if (!realOverrides.null)
        _readRealWeightOverrides(realOverrides);
    if (_failed())
        return;
    if (!artificialOverrides.null)
        _readArtificialWeightOverrides(artificialOverrides);
    if (_failed())
        return;
    _readLimitAdjustments(limits, _limits);
    if (_failed())
        return;

    // Group B, ended by GLOBAL_CONSTRAINTS.
    for (;;) {
        if (!_nextTag(in, tag, value))
            return;
        if (is(tag, "SCALING_VARIABLES")) {
            _readScalingVariables(value);
        } else if (is(tag, "POSE")) {
            std::unique_ptr<Pose> pose(new Pose);
            if (!_readPose(value.str, *pose)) {
                KhScaleError("Unable to read POSE #" + num(_def.poses.count() + _poses.size() + 1) +
                             ".");
                return;
            }
            _poses.push_back(pose.release());
        } else if (is(tag, "BODY_SCALINGS")) {
            _readBodyScalings(value);
        } else if (is(tag, "POSITION_CONSTRAINT")) {
            _readPositionConstraint(value.str, _positions);
            if (_failed())
                KtReportError("Unable to read POSITION_CONSTRAINT.");
        } else if (is(tag, "SYS_VAR_GUIDE_OVERRIDE")) {
            _readGuideOverride(value.str, _guides);
        } else {
            break;
        }
        if (_failed())
            return;
    }

    if (!is(tag, "GLOBAL_CONSTRAINTS")) {
        if (tag.isNull())
            KtReportError("Expecting GLOBAL_CONSTRAINTS in scale definition file, but found end "
                          "of file.");
        else
            KhScaleError("Expecting GLOBAL_CONSTRAINTS in scale definition file, but found " +
                         str(tag) + ".");
        return;
    }
    _readGlobalConstraints(value, _globals);
    if (_failed())
        return;

    if (!_nextTag(in, tag, value)) {
        KhScaleError("Error reading '" + str(tag) + "' section.");
        return;
    }
    if (!is(tag, "TEMPS")) {
        if (tag.isNull())
            KtReportError("Expecting TEMPS in scale definition file, but found end of file.");
        else
            KhScaleError("Expecting TEMPS in scale definition file, but found " + str(tag) + ".");
        return;
    }
    _readTemps(value);
}

void ScaleDefReader::_readRealCount(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    int count = 0;
    if (!tokens.readInt(count, "real count"))
        return;
    if (count < 0) {
        KtReportWarning("'REAL_COUNT' was less than zero.  Value is now set to zero.");
        count = 0;
    }
    if (count > _index.realCount) {
        _mismatch("The SCALE_REAL_COUNT (" + num(count) +
                  ") is greater than the number of reals in the problem definition (" +
                  num(_index.realCount) + ").\n");
        if (_failed())
            return;
    }
    _def.realCount = count;
}

void ScaleDefReader::_readRealWeightOverrides(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    RepeatedPiece<float> lastWeight(text.end);
    while (tokens.atToken()) {
        KhScaleDefData::RealWeightOverride_t o;
        if (!tokens.readInt(o.markerId, "real weight override marker id"))
            return;
        if (o.markerId < 1 || o.markerId > _def.realCount) {
            KhScaleError("Invalid real marker id (" + num(o.markerId) +
                         ") specified for weight override.");
            return;
        }
        if (!lastWeight.takeOrRead(tokens, o.weight, [&tokens](float& weight) {
                return tokens.readReal(weight, "real override weight");
            }))
            return;
        _reals.add(tokens.left(), text.size()) = o;
    }
}

void ScaleDefReader::_readArtificialWeightOverrides(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    RepeatedPiece<float> lastWeight(text.end);
    auto checkId = [this](int id) {
        if (id > _def.realCount)
            return true;
        KhScaleError("Invalid artificial marker id (" + num(id) +
                     ") specified for weight override.");
        return false;
    };
    while (tokens.atToken()) {
        KhScaleDefData::ArtificialWeightOverride_t o;
        if (!tokens.readInt(o.markerId, "artificial weight override first marker id") ||
            !checkId(o.markerId))
            return;
        if (!tokens.readInt(o.otherMarkerId, "artificial weight override second marker id") ||
            !checkId(o.otherMarkerId))
            return;
        if (!lastWeight.takeOrRead(tokens, o.weight, [&tokens](float& weight) {
                return tokens.readReal(weight, "artificial override weight");
            }))
            return;
        _artificials.add(tokens.left(), text.size()) = o;
    }
}

bool ScaleDefReader::_sysVarRef(KhScaleTokens& tokens, const KhScaleLabel& what, int& id) {
    int c = tokens.peekToken();
    if (c >= '0' && c <= '9')
        return tokens.readInt(id, what);
    std::string_view text;
    if (!tokens.readStringView(text, what))
        return false;
    const std::string_view name = text; // a token's text holds no zero byte
    const int* found = _index.sysVarId(name);
    if (!found) {
        KhScaleError("Variable '" + std::string(name) + "' is not in the problem definition.");
        return false;
    }
    id = *found;
    return true;
}

void ScaleDefReader::_readLimitAdjustments(const Text& text, Records<LimitOverride>& target) {
    target.clear();
    IdSet ids;
    KhScaleTokens tokens(text.begin, text.end);
    RepeatedPiece<std::pair<ScaleFloat, ScaleFloat>> lastLimits(text.end);
    while (tokens.atToken()) {
        LimitOverride o;
        bool known = _sysVarRef(tokens, "variable", o.sysVarId);
        if (!known) {
            if (!_lenient)
                return;
            KtDefaultMessageList.demoteNewestSince(_mark);
        }
        if (known && !ids.insert(o.sysVarId)) {
            const KtStr held = _index.description(o.sysVarId);
            std::string description = !held.isNull() ? str(held) : std::string("no description");
            _mismatch("There are multiple limit adjustments for variable " + num(o.sysVarId) +
                      " (" + description + ").");
            if (_failed())
                return;
        }
        std::pair<ScaleFloat, ScaleFloat> limits;
        if (!lastLimits.takeOrRead(tokens, limits, [&tokens](auto& read) {
                return tokens.readNumber(read.first, "lower limit", KhScaleTokens::kLowerStar) &&
                       tokens.readNumber(read.second, "upper limit", KhScaleTokens::kUpperStar);
            }))
            return;
        o.lower = limits.first;
        o.upper = limits.second;
        tokens.skipRestOfLine();
        if (known)
            target.add(tokens.left(), text.size()) = o;
    }
}

void ScaleDefReader::_readScalingVariables(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    bool first = true;
    KtStr previous;
    while (tokens.atToken()) {
        KhScaleDefData::ScaleVar& v = _scalingVars.add(tokens.left(), text.size());
        auto what = [first, &previous] {
            return first ? std::string("first scaling variable name")
                         : "name for the scaling variable that comes after " + str(previous);
        };
        first = false;
        if (!tokens.readString(v.name, what))
            return;
        previous = v.name;
        if (!_scalingVarByName.add(view(v.name), int(_scalingVars.size()))) {
            KhScaleError("Duplicate scaling variable name: '" + str(v.name) + "'\n");
            return;
        }
        if (!tokens.readNumber(v.lower, "scaling variable lower limit",
                               KhScaleTokens::kLowerStar) ||
            !tokens.readNumber(v.upper, "scaling variable upper limit", KhScaleTokens::kUpperStar))
            return;
        if (tokens.skipBlanksOnLine() != '\n' && !tokens.readString(v.description, [&v] {
                return "description for scaling variable " + str(v.name);
            }))
            return;
        tokens.skipRestOfLine();
    }
}

bool ScaleDefReader::_readPose(const KtStr& text, Pose& pose) {
    Records<LimitOverride> limits(pose.limitOverrides);
    Records<GlobalConst> globals(pose.globalConstraints);
    Records<PositionConst> positions(pose.positionConstraints);
    bool ok = true;
    {
        GuideCollector guides(pose.guideOverrides);
        Section section(*this, text);
        KtStr tag, value;
        for (;;) {
            if (!section.next(tag, value)) {
                ok = false;
                break;
            }
            if (tag.isNull())
                break;
            if (is(tag, "NAME")) {
                pose.name = value;
            } else if (is(tag, "LIMIT_ADJUSTMENTS")) {
                _readLimitAdjustments(value, limits);
            } else if (is(tag, "SYS_VAR_GUIDE_OVERRIDE")) {
                _readGuideOverride(value, guides);
            } else if (is(tag, "GLOBAL_CONSTRAINTS")) {
                _readGlobalConstraints(value, globals);
            } else if (is(tag, "POSITION_CONSTRAINT")) {
                _readPositionConstraint(value, positions);
            } else {
                KhScaleError("Unknown tag '" + str(tag) + "' in pose section.");
            }
            if (_failed()) {
                ok = false;
                break;
            }
        }
    }
    limits.finish();
    globals.finish();
    positions.finish();
    if (!ok)
        return false;
    if (pose.name.isNull()) {
        KtReportError("A pose was specified with no name.\n");
        return false;
    }
    return true;
}

void ScaleDefReader::_readGuideOverride(const KtStr& text, GuideCollector& target) {
    Section section(*this, text);
    KtStr tag, value;
    bool simple = false, haveValue = false, haveWeight = false;
    GuideOverride g;
    for (;;) {
        if (!section.next(tag, value, &simple))
            return;
        if (tag.isNull())
            break;
        if (!simple)
            continue;
        KhScaleTokens tokens(value.chars());
        if (is(tag, "SYS_VAR")) {
            if (!_sysVarRef(tokens, "SYS_VAR", g.sysVarId))
                return;
            if (target.has(g.sysVarId))
                return;
        } else if (is(tag, "VALUE")) {
            if (!tokens.readReal(g.value, "VALUE"))
                return;
            haveValue = true;
        } else if (is(tag, "WEIGHT")) {
            if (!tokens.readReal(g.weight, "WEIGHT"))
                return;
            haveWeight = true;
        }
    }
    if (!haveValue) {
        KtReportError("No value specified");
        return;
    }
    if (!haveWeight) {
        KtReportError("No weight specified.");
        return;
    }
    target.add(g);
}

bool ScaleDefReader::_scalingVarRef(KhScaleTokens& tokens, const KhScaleLabel& what, int& n) {
    if (tokens.atToken() && tokens.takeCode(n))
        return true;
    std::string_view text;
    if (!tokens.readStringView(text, what))
        return false;
    // A whole number begins with a sign or a digit (a name mostly with neither).
    const unsigned char first = static_cast<unsigned char>(text.empty() ? '\0' : text[0]);
    int value = 0;
    if ((first - unsigned('0') < 10u || first == '-' || first == '+') &&
        KhParseWholeInt(text, &value) && value <= 0) {
        n = value;
        return true;
    }
    const std::string_view name = text; // a token's text holds no zero byte
    const int* found = _scalingVarByName.find(name);
    if (!found) {
        KhScaleError("Invalid scaling variable '" + std::string(name) + "' used for " +
                     what.text() + ".");
        return false;
    }
    n = *found;
    return true;
}

// A string naming a body, read as readString reads it.
bool ScaleDefReader::_bodyName(KhScaleTokens& tokens, KtStr& name, bool* known,
                               const KhScaleLabel& what) {
    if (!tokens.atToken())
        return tokens.readString(name, what); // the failure, pushed as it always is
    std::string_view text;
    if (!tokens.readStringView(text, what)) {
        name = KtStr();
        return false;
    }
    _index.name(text, known, name);
    return true;
}

// Reads into the mapping directly (no copy of its terms): a mapping left half read is only
// ever thrown away, as every failure pushes an error.
bool ScaleDefReader::_mapping(KhScaleTokens& tokens, const KhScaleLabel& what, Mapping& m) {
    m.code = 0;
    m.constant = ScaleFloat();
    m.terms.clear();
    if (!_scalingVarRef(tokens, what, m.code))
        return false;
    if (m.code < 0) {
        if (!tokens.readNumber(m.constant, what))
            return false;
        long long termCount = -(long long)m.code - 1;
        int varCount = int(_scalingVars.size());
        for (long long i = 0; i < termCount; ++i) {
            int var = 0;
            ScaleFloat factor;
            if (!_scalingVarRef(tokens, what, var))
                return false;
            if (var < 1 || var > varCount) {
                KhScaleError("Invalid scaling variable (" + num(var) + ") used for " + what.text() +
                             ".");
                return false;
            }
            if (!tokens.readNumber(factor, what))
                return false;
            m.appendTerm(var, factor);
        }
    }
    return true;
}

// The axes of a body scaling from the two read, normalised in double precision so that large
// components cannot overflow. An axis whose sum of squares is 1 is left as it is: its square root
// is 1, and a division by 1 changes nothing (the common axes are spared two slow operations).
// The first axis: false when it is zero.
// Divides a vector by its length, given as the sum of squares l2, unless that is 1.
inline void divideByLength(double l2, double& x, double& y, double& z) {
    if (l2 != 1) {
        const double l = std::sqrt(l2);
        x /= l, y /= l, z /= l;
    }
}

inline bool unitFirstAxis(double& x, double& y, double& z) {
    const double l2 = x * x + y * y + z * z;
    if (l2 == 0)
        return false;
    divideByLength(l2, x, y, z);
    return true;
}

// The second axis is only tested against zero (as its square root is 0).
inline bool nonZeroSecondAxis(const KtPoint& second) {
    const double sx = second.x, sy = second.y, sz = second.z;
    return sx * sx + sy * sy + sz * sz != 0;
}

// The third axis across the first two, and the second across the third and the first, all three
// into the record: false when the two read are parallel.
inline bool finishAxes(double fx, double fy, double fz, const KtPoint& second,
                       KhScaleDefData::BodyParams_t& b) {
    double sx = second.x, sy = second.y, sz = second.z;
    double tx = fy * sz - fz * sy, ty = fz * sx - fx * sz, tz = fx * sy - fy * sx;
    const double tl2 = tx * tx + ty * ty + tz * tz;
    if (tl2 == 0)
        return false;
    divideByLength(tl2, tx, ty, tz);
    sx = ty * fz - tz * fy, sy = tz * fx - tx * fz, sz = tx * fy - ty * fx;
    b.firstAxis = KtPoint(float(fx), float(fy), float(fz));
    b.secondAxis = KtPoint(float(sx), float(sy), float(sz));
    b.thirdAxis = KtPoint(float(tx), float(ty), float(tz));
    return true;
}

// A scaling-variable reference in its common form, as _scalingVarRef takes it: a code, or a word
// beginning with neither a digit nor a sign that names a variable. The variable the same place of
// the record before named, and the one after it, are compared first (the names are unique, so
// the same name is the same variable). False, with nothing pushed, for anything else.
bool ScaleDefReader::_quickScalingVarRef(KhScaleTokens& tokens, size_t place, int& n) {
    if (!tokens.atToken())
        return false;
    if (tokens.takeCode(n))
        return true;
    std::string_view text;
    if (!tokens.takeWord(text))
        return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first - unsigned('0') < 10u || first == '-' || first == '+')
        return false;
    int* const last = place < kRefPlaces ? &_lastRefs[place] : nullptr;
    unsigned char* const trust = last ? &_refTrust[place] : nullptr;
    if (last && *last > 0 && *trust >= 2) {
        // The same variable, or the one after it (variables taken in turn).
        for (int guess = *last; guess <= *last + 1 && size_t(guess) <= _scalingVars.size();
             ++guess) {
            if (isExactly(_scalingVars[size_t(guess - 1)].name, text)) {
                n = *last = guess;
                if (*trust < 3)
                    ++*trust;
                return true;
            }
        }
    }
    const int* found = _scalingVarByName.find(text);
    if (!found)
        return false;
    n = *found;
    if (last) {
        // The names are unique, so whether the guess would have held is known from the ids.
        if (*last > 0) {
            if (n == *last || n == *last + 1) {
                if (*trust < 3)
                    ++*trust;
            } else if (*trust > 0) {
                --*trust;
            }
        }
        *last = n;
    }
    return true;
}

// A mapping in its common form, as _mapping reads it; false, with nothing pushed, for anything
// else (the mapping is then read again by _mapping, which starts it afresh).
bool ScaleDefReader::_quickMapping(KhScaleTokens& tokens, size_t& place, Mapping& m,
                                   MappingValues& values) {
    values = MappingValues();
    if (!_quickScalingVarRef(tokens, place++, m.code))
        return false;
    values.code = m.code;
    values.terms = 0;
    if (m.code >= 0)
        return true;
    if (!tokens.takeNumber(m.constant))
        return false;
    values.constant = m.constant;
    const long long termCount = -(long long)m.code - 1;
    if (termCount > MappingValues::kTerms)
        values.terms = -1;
    const int varCount = int(_scalingVars.size());
    for (long long i = 0; i < termCount; ++i) {
        int var = 0;
        ScaleFloat factor;
        if (!_quickScalingVarRef(tokens, place++, var) || var < 1 || var > varCount ||
            !tokens.takeNumber(factor))
            return false;
        m.appendTerm(var, factor);
        if (values.terms >= 0) {
            values.vars[values.terms] = var;
            values.factors[values.terms++] = factor;
        }
    }
    return true;
}

// A body scaling in the common layout (axes and mappings in their common forms, nothing to
// report but an unknown body) read in one pass into the record, as the general reading below
// reads it; false, with nothing taken and nothing pushed, for any other, which that reads from
// the same place. A piece of the record (the axes, each mapping) whose text is that of the same
// piece of the record before is not read again: the values read from it then are taken.
bool ScaleDefReader::_quickBodyScaling(KhScaleTokens& tokens, KhScaleDefData::BodyParams_t& b,
                                       BodyPieces& last, const char* end) {
    const char* const start = tokens.position();
    const bool before = last.read;
    last.read = false; // until this record is read; its pieces are noted as they are
    std::string_view name;
    if (!tokens.takeString(name)) {
        tokens.rewind(start);
        return false;
    }
    tokens.skipRestOfLine();
    bool read = true;
    {
        BodyPieces::Piece& piece = last.pieces[0];
        const BodyPieces::Piece old = piece;
        piece.from = tokens.position();
        if (before && sameText(piece.from, old.from, old.size, end)) {
            b.firstAxis = last.axes[0];
            b.secondAxis = last.axes[1];
            b.thirdAxis = last.axes[2];
            tokens.rewind(piece.from + old.size);
        } else {
            KtPoint first, second;
            read = tokens.takeReal(first.x) && tokens.takeReal(first.y) && tokens.takeReal(first.z);
            double fx = first.x, fy = first.y, fz = first.z;
            if (read && unitFirstAxis(fx, fy, fz)) {
                tokens.skipRestOfLine();
                read = tokens.takeReal(second.x) && tokens.takeReal(second.y) &&
                       tokens.takeReal(second.z) && nonZeroSecondAxis(second);
                if (read) {
                    tokens.skipRestOfLine();
                    read = finishAxes(fx, fy, fz, second, b);
                }
            } else {
                read = false;
            }
            last.axes[0] = b.firstAxis;
            last.axes[1] = b.secondAxis;
            last.axes[2] = b.thirdAxis;
        }
        piece.size = size_t(tokens.position() - piece.from);
    }
    for (int i = 0; i < 3 && read; ++i) {
        BodyPieces::Piece& piece = last.pieces[i + 1];
        MappingValues& values = last.mappings[i];
        const BodyPieces::Piece old = piece;
        piece.from = tokens.position();
        if (before && values.terms >= 0 && sameText(piece.from, old.from, old.size, end)) {
            Mapping& m = b.scalings[i];
            m.code = values.code;
            m.constant = values.constant;
            for (int t = 0; t < values.terms; ++t)
                m.appendTerm(values.vars[t], values.factors[t]);
            tokens.rewind(piece.from + old.size);
        } else {
            size_t place = size_t(4 * i);
            read = _quickMapping(tokens, place, b.scalings[i], values);
        }
        piece.size = size_t(tokens.position() - piece.from);
    }
    if (!read) {
        tokens.rewind(start);
        return false;
    }
    last.read = true;
    bool known = false;
    _index.name(name, &known, b.bodyName);
    if (!known)
        _dropUnknownBody(b);
    return true;
}

// The warning for a body scaling whose body the problem definition does not have, and the
// record taken back.
void ScaleDefReader::_dropUnknownBody(const KhScaleDefData::BodyParams_t& b) {
    KhScaleWarning("Body '" + str(b.bodyName) +
                   "' is being scaled by the scaling definition, but it is not in the "
                   "problem definition.  This body will be ignored.");
    _bodyScalings.dropLast();
}

void ScaleDefReader::_readBodyScalings(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    BodyPieces last;
    while (tokens.atToken()) {
        KhScaleDefData::BodyParams_t& b = _bodyScalings.add(tokens.left(), text.size());
        if (_quickBodyScaling(tokens, b, last, text.end))
            continue;
        // A body that is not kept is taken back before the next one.
        auto fail = [this] {
            _bodyScalings.dropLast();
            KtReportError("Unable to read BODY_SCALINGS.");
        };
        bool known = false;
        if (!_bodyName(tokens, b.bodyName, &known, "body name")) {
            fail();
            return;
        }
        tokens.skipRestOfLine();
        // The body's part of the messages, composed only when one is given.
        const long long number = _bodyScalings.total();
        auto suffix = [&b, number] {
            return " for body " + str(b.bodyName) + " (#" + num(number) + ")";
        };
        KtPoint first, second;
        if (!tokens.readPoint(first, [&suffix] { return "first axis" + suffix(); })) {
            fail();
            return;
        }
        double fx = first.x, fy = first.y, fz = first.z;
        if (!unitFirstAxis(fx, fy, fz)) {
            KhScaleError("Invalid first scaling axis " + suffix());
            fail();
            return;
        }
        tokens.skipRestOfLine();
        if (!tokens.readPoint(second, [&suffix] { return "second axis" + suffix(); })) {
            fail();
            return;
        }
        if (!nonZeroSecondAxis(second)) {
            KhScaleError("Invalid second scaling axis" + suffix());
            fail();
            return;
        }
        tokens.skipRestOfLine();
        if (!finishAxes(fx, fy, fz, second, b)) {
            KhScaleError("First and second scaling axes are parallel" + suffix());
            fail();
            return;
        }

        static const char* const ordinal[3] = {"first", "second", "third"};
        for (int i = 0; i < 3; ++i) {
            auto what = [&suffix, i] {
                return std::string(ordinal[i]) + " scale variable" + suffix();
            };
            if (!_mapping(tokens, what, b.scalings[i])) {
                fail();
                return;
            }
        }
        if (!known)
            _dropUnknownBody(b);
    }
}

bool ScaleDefReader::_rotation(const KtStr& text, KtMatrix3& rotation) {
    rotation = KtMatrix3();
    KhScaleTokens tokens(text.chars());
    KtPoint angles;
    if (!tokens.readPoint(angles, "BASE_ROTATION"))
        return false;
    int order[3];
    for (int i = 0; i < 3; ++i) {
        std::string word;
        if (!tokens.extractWord(word)) {
            KtReportError("Error reading rotation order for BASE_ROTATION.");
            return false;
        }
        if (word == "X") {
            order[i] = 1;
        } else if (word == "Y") {
            order[i] = 2;
        } else if (word == "Z") {
            order[i] = 3;
        } else {
            KhScaleError("Invalid axis (" + word + ") in rotation order for BASE_ROTATION.\n");
            return false;
        }
    }
    KtEulerToMatrix3(rotation, angles, order);
    return true;
}

void ScaleDefReader::_readPositionConstraint(const KtStr& text, Records<PositionConst>& target) {
    if (!_positionConstraint(text, target.add()))
        target.dropLast();
}

// Reads one constraint into c, a new record; false when it is not to be kept.
bool ScaleDefReader::_positionConstraint(const KtStr& text, PositionConst& c) {
    c.parentName = kGlobal;
    static const int readerOrder[6] = {1, 2, 3, 6, 5, 4};
    for (int i = 0; i < 6; ++i)
        c.transformOrder[i] = readerOrder[i];
    bool haveBody = false;

    Section section(*this, text);
    KtStr tag, value;
    for (;;) {
        if (!section.next(tag, value))
            return false;
        if (tag.isNull())
            break;
        KhScaleTokens tokens(value.chars());
        if (is(tag, "BODY")) {
            c.bodyName = value;
            haveBody = true;
        } else if (is(tag, "PARENT")) {
            c.parentName = value;
        } else if (is(tag, "LOCAL_POSITION")) {
            tokens.readPoint(c.localPosition, "LOCAL_POSITION");
        } else if (is(tag, "WEIGHT")) {
            if (!tokens.readReal(c.weight, "WEIGHT"))
                KtReportError("Unable to read WEIGHT.");
        } else if (is(tag, "BASE_TRANSLATION")) {
            tokens.readPoint(c.baseTranslation, "BASE_TRANSLATION");
        } else if (is(tag, "BASE_ROTATION")) {
            _rotation(value, c.baseRotation);
        } else if (is(tag, "TRANSFORM_ORDER")) {
            int ids[6];
            bool read = true;
            for (int i = 0; i < 6 && read; ++i)
                read = tokens.extractInt(ids[i]);
            if (!read) {
                KtReportError("Error reading TRANSFORM_ORDER.");
            } else if (std::any_of(ids, ids + 6, [](int id) { return id < 1 || id > 6; })) {
                KtReportError("Invalid transform id in TRANSFORM_ORDER");
            } else {
                for (int i = 0; i < 6; ++i)
                    c.transformOrder[i] = ids[i];
            }
        } else if (is(tag, "MAPPING")) {
            static const char* const whats[6] = {"X Translation", "Y Translation", "Z Translation",
                                                 "X Rotation",    "Y Rotation",    "Z Rotation"};
            for (int i = 0; i < 6; ++i) {
                if (!_mapping(tokens, whats[i], c.mappings[i])) {
                    KtReportError("Unable to read MAPPING.");
                    break;
                }
            }
        } else {
            KhScaleError("Unknown tag '" + str(tag) + "' in POINT_CONSTRAINT.");
        }
        if (_failed())
            return false;
    }

    if (!haveBody) {
        KtReportError("A POSITION_CONSTRAINT was specified with no BODY.");
        return false;
    }
    if (c.bodyName != kGlobal && !_index.hasBody(c.bodyName)) {
        KhScaleWarning("Body '" + str(c.bodyName) +
                       "' has a POSITION_CONSTRAINT in the scaling definition, but that body is "
                       "not in the problem definition.  This constraint will be ignored.");
        return false;
    }
    if (c.parentName != kGlobal && !_index.hasBody(c.parentName)) {
        KhScaleWarning("Body '" + str(c.bodyName) + "' is constrained to parent body " +
                       str(c.parentName) +
                       ", which is not in the problem definition.  This constraint will be "
                       "ignored.");
        return false;
    }
    return true;
}

void ScaleDefReader::_readGlobalConstraints(const Text& text, Records<GlobalConst>& target) {
    target.clear();
    KhScaleTokens tokens(text.begin, text.end);
    RepeatedPiece<std::pair<KtPoint, KtPoint>> lastVectors(text.end);
    while (tokens.atToken()) {
        GlobalConst& c = target.add(tokens.left(), text.size());
        bool known = false;
        if (!_bodyName(tokens, c.bodyName, &known, "constraint body name"))
            return;
        if (!known) {
            _mismatch("A global constraint was specified for body " + str(c.bodyName) +
                      ", but this body is not in the problem definition.");
            if (_failed())
                return;
        }
        const char* const from = tokens.position();
        std::pair<KtPoint, KtPoint> vectors;
        if (lastVectors.take(tokens, vectors)) {
            c.local = vectors.first;
            c.global = vectors.second;
        } else {
            if (!tokens.readPoint(c.local, "constraint local vect") ||
                !tokens.readPoint(c.global, "constraint global vect"))
                return;
            lastVectors.keep(from, tokens, {c.local, c.global});
        }
        double ll = std::sqrt(double(c.local.x) * c.local.x + double(c.local.y) * c.local.y +
                              double(c.local.z) * c.local.z);
        double gl = std::sqrt(double(c.global.x) * c.global.x + double(c.global.y) * c.global.y +
                              double(c.global.z) * c.global.z);
        if (std::fabs(ll - gl) > 1e-4) {
            KhScaleWarning("A global constraint was specified for body " + str(c.bodyName) +
                           " which has differing magnitudes for the local and global vectors.  "
                           "Adjusting the vectors.");
            // A zero vector has no direction to keep and stays zero.
            double length = std::sqrt(ll * gl);
            auto scale = [length](KtPoint& p, double own) {
                if (own == 0)
                    return;
                p = KtPoint(float(p.x / own * length), float(p.y / own * length),
                            float(p.z / own * length));
            };
            scale(c.local, ll);
            scale(c.global, gl);
        }
        tokens.skipRestOfLine();
    }
}

void ScaleDefReader::_readTemps(const Text& text) {
    KhScaleTokens tokens(text.begin, text.end);
    IdSet ids;
    struct TempPosition {
        ScaleFloat x, y, z;
    };
    RepeatedPiece<TempPosition> lastPosition(text.end);
    while (tokens.atToken()) {
        int id = 0;
        if (!tokens.readInt(id, "temp id"))
            return;
        if (!ids.insert(id)) {
            KhScaleError("Multiple temp markers with id " + num(id));
            return;
        }
        KhScaleDefData::TempData_t& t = _temps.add(tokens.left(), text.size());
        t.id = id;
        const char* const from = tokens.position();
        TempPosition position;
        if (lastPosition.take(tokens, position)) {
            t.x = position.x;
            t.y = position.y;
            t.z = position.z;
        } else {
            if (!tokens.readNumber(t.x, "temp position x") ||
                !tokens.readNumber(t.y, "temp position y") ||
                !tokens.readNumber(t.z, "temp position z"))
                return;
            lastPosition.keep(from, tokens, TempPosition{t.x, t.y, t.z});
        }
        std::string_view body;
        if (!tokens.readStringView(body, "temp body"))
            return;
        bool bodyKnown = false, relativeKnown = false;
        const size_t slash = body.find('/');
        if (slash != std::string_view::npos) {
            _index.name(body.substr(0, slash), &relativeKnown, t.relativeBodyName);
            _index.name(body.substr(slash + 1), &bodyKnown, t.bodyName);
        } else {
            _index.name(body, &bodyKnown, t.bodyName);
            t.relativeBodyName = t.bodyName;
            relativeKnown = bodyKnown;
        }
        if (!bodyKnown) {
            _mismatch("Temp " + num(id) + " is attached to body " + str(t.bodyName) +
                      ", which is not in the problem definition.");
            if (_failed())
                return;
        }
        if (!relativeKnown) {
            _mismatch("Temp " + num(id) + " is relative to body " + str(t.relativeBodyName) +
                      ", which is not in the problem definition.");
            if (_failed())
                return;
        }
        if (!tokens.readReal(t.weight, "temp weight"))
            return;
        tokens.skipRestOfLine();
    }
}

} // namespace

namespace {

// The text after the header, taken from the stream's buffer as it fills: what the buffer holds is
// copied, and the buffer is refilled only when it is empty, so that what the stream pushes on
// `streamList` while refilling (when given) is known to lie at the end of what had come before.
// Kept zero-terminated, as the block scan reads it.
class FileText {
public:
    FileText(std::istream& in, KtMessageList* streamList, StreamFaults& faults) {
        std::streambuf* buf = in.rdbuf();
        for (;;) {
            std::streamsize waiting = buf->in_avail();
            if (waiting > 0) {
                _reserve(size_t(waiting));
                // Taken in chunks that are looked at for carriage returns and zero bytes while
                // they are at hand.
                while (waiting > 0) {
                    const std::streamsize n = std::min<std::streamsize>(waiting, kChunk);
                    char* chunk = _data.get() + _size;
                    const size_t got = size_t(buf->sgetn(chunk, n));
                    if (_plain)
                        _scan(chunk, got);
                    _size += got;
                    if (std::streamsize(got) != n)
                        break;
                    waiting -= n;
                }
                continue;
            }
            const KtMessageMark mark = streamList ? streamList->mark() : KtMessageMark();
            const bool atEnd = buf->sgetc() == std::char_traits<char>::eof();
            if (streamList && streamList->hasMessagesSince(mark))
                faults.add(_size, *streamList);
            if (atEnd)
                break;
        }
        _reserve(0);
        _data[_size] = '\0';
    }
    const char* begin() const { return _data.get(); }
    const char* end() const { return _data.get() + _size; }
    // Whether the text holds no carriage return and no zero byte (but the one after it).
    bool plain() const { return _plain; }
    // In a plain text, the offsets of its '{', '}' and backslashes in order; null when they are
    // not all noted (too many of them, a text too long for the offsets, or one that is not
    // plain).
    const std::vector<uint32_t>* marks() const {
        return _plain && _marked && _size <= UINT32_MAX ? &_marks : nullptr;
    }

private:
    static constexpr std::streamsize kChunk = 1 << 16;

    // Looks at the n characters just taken at `chunk` (the text from offset _size on) for
    // carriage returns and zero bytes, and notes where the braces and backslashes stand.
    void _scan(const char* chunk, size_t n) {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                      backslash = _mm_set1_epi8('\\'), cr = _mm_set1_epi8('\r'),
                      zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + i));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                             _mm_cmpeq_epi8(v, backslash)),
                _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, zero)));
            for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1)
                if (!_note(chunk, i + size_t(__builtin_ctz(mask))))
                    return;
        }
#endif
        for (; i < n; ++i) {
            const char c = chunk[i];
            if ((c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\0') && !_note(chunk, i))
                return;
        }
    }
    // Notes the character at chunk[i]; false when the text is found not to be plain.
    bool _note(const char* chunk, size_t i) {
        const char c = chunk[i];
        if (c == '\r' || c == '\0') {
            _plain = false;
            std::vector<uint32_t>().swap(_marks);
            return false;
        }
        if (!_marked)
            return true;
        const size_t offset = _size + i;
        // Braces are few in a file of this kind: a text of mostly braces is scanned as it is read.
        if (offset > UINT32_MAX || _marks.size() > 1024 + offset / 8) {
            _marked = false;
            std::vector<uint32_t>().swap(_marks);
            return true;
        }
        _marks.push_back(uint32_t(offset));
        return true;
    }

    // Room for n more characters and the terminating zero.
    void _reserve(size_t n) {
        if (_size + n + 1 <= _capacity)
            return;
        size_t capacity = std::max(_size + n + 1, 2 * _capacity);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (_size > 0)
            std::memcpy(data.get(), _data.get(), _size);
        _data = std::move(data);
        _capacity = capacity;
    }

    std::unique_ptr<char[]> _data;
    size_t _size = 0;
    size_t _capacity = 0;
    bool _plain = true;
    bool _marked = true;
    std::vector<uint32_t> _marks;
};

// Reads the definition from the stream. When the stream pushes its own messages on
// `streamList` (a list of the reader's), they are moved onto the default list where a reader
// taking the text from the stream as it parses would have had them: the header's before the
// header's messages, the others when the parse reaches the point of the text where they came.
bool readDefinition(KhScaleDefData& def, std::istream& in, const KhProbDefData& probDef,
                    bool lenient, KtMessageList* streamList) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KtMessageList header;
    const bool headerRead =
        KhReadScaleFileHeader(in, kMagic, streamList ? &header : &KtDefaultMessageList);
    if (streamList) {
        moveMessages(*streamList);
        moveMessages(header);
    }
    if (!headerRead) {
        KtReportError("File does not contain a scale definition.");
        return false;
    }
    // The file gives the whole definition: nothing of an earlier content survives a read.
    def = KhScaleDefData();
    // The rest of the file is taken into memory once and its sections parsed where they stand.
    StreamFaults faults;
    const FileText text(in, streamList, faults);
    {
        ScaleDefReader reader(def, probDef, lenient);
        EntryReader entries(text.begin(), text.end(), text.plain(), text.marks(), faults);
        reader.readSections(entries);
    }
    // A reader that stopped early has the rest read when the stream is finished.
    faults.reachEnd();
    return !KtDefaultMessageList.errorSince(mark);
}

} // namespace

bool KhScaleDefData::read(std::istream& in, const KhProbDefData& probDef, bool lenient) {
    return readDefinition(*this, in, probDef, lenient, nullptr);
}

bool KhScaleDefData::readFile(const KhProbDefData& probDef, const char* path, bool lenient) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckReadableCompressed(path, &KtDefaultMessageList))
        return false;
    // The stream's messages go to a list of the reader's, which puts them where they belong.
    KtMessageList streamMessages;
    KtCompIFStream in;
    in.refuseZeroBytes();
    in.open(path, &streamMessages);
    moveMessages(streamMessages);
    if (!in.is_open() || !in) {
        KtReportError("Couldn't open \"%s\".", path);
        return false;
    }
    readDefinition(*this, in, probDef, lenient, &streamMessages);
    in.finish();
    moveMessages(streamMessages);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to read \"%s\".", path);
        return false;
    }
    return true;
}

bool KhScaleDefData::isScaleDefinitionFile(const char* path) {
    return KhIsScaleFile(path, kMagic);
}
