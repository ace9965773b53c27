// What the scale definition reader reads with: record batches appended in one reallocation, the
// id sets and guide collector of the checks, the file text in memory, the stream faults and the
// entry reader that walks the file's tagged entries. Included only by KhScaleDefDataFile.cpp and
// the headers it includes, whose reader it serves: its helpers keep internal linkage there, so
// that they are compiled as one unit with the reader.
#pragma once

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

inline std::string num(long long n) {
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

inline bool EntryReader::next(KtStr& tag, Text& value) {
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

} // namespace
