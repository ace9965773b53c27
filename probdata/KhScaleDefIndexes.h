// The name tables of the scale definition reader: name keys compared without reading the names
// again, the tables and indexes of body, marker and system-variable names of the problem
// definition, and the repeated pieces of a section. Included only by KhScaleDefDataFile.cpp:
// its helpers keep internal linkage there, so that they are compiled as one unit with the
// reader.
#pragma once

#include "probdata/KhScaleDefEntries.h"

namespace {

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

} // namespace
