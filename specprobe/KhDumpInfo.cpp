#include "specprobe/KhDumpInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "math/KtCoordSystem.h"
#include "probdata/KhPDDRecords.h"
#include "specprobe/KhInfoData.h"

namespace {

typedef KhScaleDefData::ScaleFloat ScaleFloat;

// A growing character buffer whose appends are inline, with room for a short text in the
// object itself: the dump appends a few short pieces per value, where the calls of a
// std::string append cost more than the copying.
class Text {
public:
    Text() : _data(_inline), _size(0), _capacity(sizeof _inline) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    const char* data() const { return _data; }
    size_t size() const { return _size; }
    void clear() { _size = 0; }
    // Drops the text from n on (n <= size()).
    void truncate(size_t n) { _size = n; }
    std::string str() const { return std::string(_data, _size); }

    // Room for n more characters; commit() takes the end of what was written into it.
    char* room(size_t n) {
        if (_size + n > _capacity)
            _grow(_size + n);
        return _data + _size;
    }
    void commit(const char* end) { _size = size_t(end - _data); }

    void append(const char* s, size_t n) {
        std::memcpy(room(n), s, n);
        _size += n;
    }
    Text& operator+=(char c) {
        *room(1) = c;
        ++_size;
        return *this;
    }
    Text& operator+=(const char* s) {
        append(s, std::strlen(s));
        return *this;
    }
    Text& operator+=(const std::string& s) {
        append(s.data(), s.size());
        return *this;
    }
    Text& operator+=(const Text& t) {
        append(t.data(), t.size());
        return *this;
    }

private:
    char _inline[240];
    std::unique_ptr<char[]> _heap;
    char* _data;
    size_t _size, _capacity;

    void _grow(size_t need) {
        size_t capacity = 2 * _capacity;
        if (capacity < need)
            capacity = need;
        std::unique_ptr<char[]> fresh(new char[capacity]);
        std::memcpy(fresh.get(), _data, _size);
        _heap = std::move(fresh);
        _data = _heap.get();
        _capacity = capacity;
    }
};

std::string text(const KtStr& s) {
    return s.isNull() ? std::string() : std::string(s.chars(), s.length());
}

// The value as "%g" writes the double, through to_chars in the general format with 6
// significant digits, which gives the same bytes.
char* generalText(char* p, char* end, float value) {
    return std::to_chars(p, end, double(value), std::chars_format::general, 6).ptr;
}

const uint64_t kTooLarge = 10000000;

// The float m * 2^e times 10^(5 - k), rounded half to even, when its integer part has six
// digits (1000000 when the rounding carries); 0 when the integer part has fewer digits and
// kTooLarge when it has more. With 1e-20 <= m * 2^e < 1e18 every step is exact in 64 or
// 128 bits.
uint64_t sixDigits(uint32_t m, int e, int k) {
    static const uint64_t powers[] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull};
    uint64_t q;
    bool up;
    if (k <= 5) {
        // m * 10^(5 - k) / 2^-e: a multiplication and a shift.
        unsigned __int128 num = m;
        for (int p = 5 - k; p > 0; p -= 18)
            num *= powers[p > 18 ? 18 : p];
        if (e >= 0) {
            num <<= e;
            if (num >= 1000000)
                return kTooLarge;
            return num < 100000 ? 0 : uint64_t(num);
        }
        const int shift = -e;
        const unsigned __int128 whole = num >> shift;
        if (whole >= 1000000)
            return kTooLarge;
        q = uint64_t(whole);
        const unsigned __int128 fraction = num - (whole << shift);
        const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
        up = fraction > half || (fraction == half && (q & 1) != 0);
    } else {
        // m * 2^e / 10^(k - 5): one division.
        uint64_t num = m;
        uint64_t den = powers[k - 5];
        if (e >= 0)
            num <<= e;
        else
            den <<= -e;
        q = num / den;
        if (q >= 1000000)
            return kTooLarge;
        const uint64_t rest = num - q * den;
        up = 2 * rest > den || (2 * rest == den && (q & 1) != 0);
    }
    if (q < 100000)
        return 0;
    return up ? q + 1 : q;
}

// Writes the value as generalText does, without its cost for the finite values of ordinary
// size: the six digits are found in integer arithmetic and laid out by the "%g" rules.
char* formatReal(char* p, char* end, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xff;
    if (end - p < 24)
        return generalText(p, end, value); // the layout below writes up to 16 bytes
    const double magnitude = std::fabs(double(value));
    if (magnitude == 0) {
        if (bits >> 31)
            *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (biased == 0xff || !(magnitude >= 1e-20 && magnitude < 1e18))
        return generalText(p, end, value);
    const uint32_t m = biased == 0 ? (bits & 0x7fffff) : ((bits & 0x7fffff) | 0x800000);
    const int e = biased == 0 ? -149 : int(biased) - 150;
    // The decimal exponent estimated from the binary one: floor(log2 * log10(2)) is the
    // exponent or one less, and a comparison with the next power of ten tells which. The
    // digits are checked, so that an estimate off by one only costs another step.
    static const double tens[] = {
        1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
        1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,  1e5,
        1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17, 1e18};
    const int log2 = e + 31 - __builtin_clz(m);
    int k = (log2 * 1233) >> 12;
    if (k + 1 >= -20 && k + 1 <= 18 && magnitude >= tens[k + 21])
        ++k;
    uint64_t q = sixDigits(m, e, k);
    if (q == 0)
        q = sixDigits(m, e, --k);
    else if (q == kTooLarge)
        q = sixDigits(m, e, ++k);
    if (q == 0 || q == kTooLarge)
        return generalText(p, end, value);
    if (q == 1000000) {
        // Rounding carried into a seventh digit.
        q = 100000;
        ++k;
    }
    // The six digits by pairs, gathered in one 64-bit word whose lowest byte is the first
    // digit: the eight-byte copies below store it (or it shifted by the digits passed) in one
    // step each, and only the digits counted stay (the bytes past them are overwritten or
    // left behind). Built in a register rather than in memory, so that the copies need not
    // wait for three small stores.
    static const char pairs[] = "00010203040506070809101112131415161718192021222324"
                                "25262728293031323334353637383940414243444546474849"
                                "50515253545556575859606162636465666768697071727374"
                                "75767778798081828384858687888990919293949596979899";
    const uint32_t six = uint32_t(q), high = six / 10000, middle = six / 100 % 100, low = six % 100;
    auto pair = [](uint32_t value) {
        return uint64_t(uint8_t(pairs[2 * value])) | uint64_t(uint8_t(pairs[2 * value + 1])) << 8;
    };
    const uint64_t word = pair(high) | pair(middle) << 16 | pair(low) << 32;
    // The digits from the index-th on, as eight bytes at p.
    auto putDigits = [word](char* at, int index) {
        uint64_t rest = word >> (8 * index);
        if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
            rest = __builtin_bswap64(rest);
        std::memcpy(at, &rest, 8);
    };
    // Significant digits, trailing zeros dropped.
    int n;
    if (low != 0)
        n = low % 10 != 0 ? 6 : 5;
    else if (middle != 0)
        n = middle % 10 != 0 ? 4 : 3;
    else
        n = high % 10 != 0 ? 2 : 1;
    if (bits >> 31)
        *p++ = '-';
    if (k >= -4 && k < 6) {
        if (k >= 0) {
            putDigits(p, 0);
            p += k + 1;
            if (n > k + 1) {
                *p++ = '.';
                putDigits(p, k + 1);
                p += n - k - 1;
            }
        } else {
            std::memcpy(p, "0.000", 5);
            p += 1 - k;
            putDigits(p, 0);
            p += n;
        }
        return p;
    }
    *p++ = char(word & 0xff);
    if (n > 1) {
        *p++ = '.';
        putDigits(p, 1);
        p += n - 1;
    }
    *p++ = 'e';
    *p++ = k < 0 ? '-' : '+';
    std::memcpy(p, pairs + 2 * (k < 0 ? -k : k), 2);
    return p + 2;
}

// Appends the value as "%g" gives it.
void appendReal(Text& out, float value) {
    const size_t room = 32; // "%g" of a float takes at most 13 characters
    char* p = out.room(room);
    out.commit(formatReal(p, p + room, value));
}

void appendInteger(Text& out, int value) {
    const size_t room = 12;
    char* p = out.room(room);
    out.commit(std::to_chars(p, p + room, value).ptr);
}

std::string real(float value) {
    Text out;
    appendReal(out, value);
    return out.str();
}

// "(x y z)".
void appendVector(Text& out, const KtPoint& p) {
    out += '(';
    appendReal(out, p.x);
    out += ' ';
    appendReal(out, p.y);
    out += ' ';
    appendReal(out, p.z);
    out += ')';
}

std::string vectorText(const KtPoint& p) {
    Text out;
    appendVector(out, p);
    return out.str();
}

// Appends the text ScaleFloat::printOn gives on a stream of default format, built without a
// stream.
void appendScaleNumber(Text& out, const ScaleFloat& number) {
    if (number.measuredId == 0) {
        appendReal(out, number.value);
        return;
    }
    out += "[m";
    appendInteger(out, number.measuredId);
    if (number.offset != 0.0f) {
        out += " + ";
        appendReal(out, number.offset);
    } else {
        out += ' ';
        appendReal(out, number.value);
    }
    out += ']';
}

std::string scaleNumber(const ScaleFloat& number) {
    Text out;
    appendScaleNumber(out, number);
    return out.str();
}

// The number forms the expressions are built from, for both mapping kinds.
struct FloatNumbers {
    static bool isZero(float v) { return v == 0; }
    static bool isOne(float v) { return v == 1; }
    static void append(Text& out, float v) { appendReal(out, v); }
};

struct ScaleNumbers {
    static bool isZero(const ScaleFloat& v) {
        return v.value == 0 && v.offset == 0 && v.measuredId == 0;
    }
    static bool isOne(const ScaleFloat& v) {
        return v.value == 1 && v.offset == 0 && v.measuredId == 0;
    }
    static void append(Text& out, const ScaleFloat& v) { appendScaleNumber(out, v); }
};

// Appends the mapping's text to `out`; false, with nothing appended, for code 0, which has no
// value.
template <class Numbers, class T>
bool appendExpression(Text& out, const KhBasicVarMapping<T>& mapping, char prefix) {
    if (mapping.code == 0)
        return false;
    if (mapping.code > 0) {
        out += prefix;
        appendInteger(out, mapping.code);
        return true;
    }
    const size_t start = out.size();
    if (!Numbers::isZero(mapping.constant))
        Numbers::append(out, mapping.constant);
    typedef typename KhBasicVarMapping<T>::Term Term;
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const Term* term = static_cast<const Term*>(c.data());
        if (out.size() != start)
            out += '+';
        if (!Numbers::isOne(term->factor)) {
            Numbers::append(out, term->factor);
            out += '*';
        }
        out += prefix;
        appendInteger(out, term->sysVar);
    }
    return true;
}

template <class Numbers, class T>
KtStr expression(const KhBasicVarMapping<T>& mapping, char prefix) {
    Text out;
    if (!appendExpression<Numbers>(out, mapping, prefix))
        return KtStr();
    return KtStr(out.str().c_str());
}

// The name of a transform id, as KhDumpTransformName gives it (with its message for an
// unknown id), without making a string.
const char* transformName(int id) {
    static const char* const names[] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    if (id >= 1 && id <= 6)
        return names[id - 1];
    std::cerr << "invalid transform_id " << id << "\n";
    return "unknown";
}

// Appends " key=(name=value ...)" of the mapped transforms, as KhDumpTransformList of
// KhDumpMappedTransforms gives it, or nothing when no transform has a mapping.
template <class Numbers, class Mapping>
void appendMappedTransforms(Text& out, const char* key, const KtArray<int>& order,
                            const KtArray<Mapping>& mappings, char prefix) {
    bool any = false;
    Text value;
    for (int i = 0; i < order.count(); ++i) {
        int id = order[i];
        int index = id >= 1 && id <= 6 ? id - 1 : i;
        if (index >= mappings.count())
            continue;
        // The value is formed before the name, as the list form does.
        value.clear();
        if (!appendExpression<Numbers>(value, mappings[index], prefix))
            continue;
        if (any) {
            out += ' ';
        } else {
            out += ' ';
            out += key;
            out += "=(";
        }
        out += transformName(id);
        out += '=';
        out += value;
        any = true;
    }
    if (any)
        out += ')';
}

// Appends " key=(name=value ...)" of a base transform, as KhDumpTransformList of
// KhDumpBaseTransform gives it, or nothing when every part is 0.
void appendBaseTransform(Text& out, const char* key, const KtPoint& translation,
                         const KtMatrix3& rotation) {
    static const int order[3] = {1, 2, 3};
    float angles[3];
    KtMatrix3ToEuler(angles, order, rotation);
    const float values[6] = {translation.x, translation.y, translation.z,
                             angles[0],     angles[1],     angles[2]};
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        if (values[i] == 0)
            continue;
        if (any) {
            out += ' ';
        } else {
            out += ' ';
            out += key;
            out += "=(";
        }
        out += transformName(i + 1);
        out += '=';
        appendReal(out, values[i]);
        any = true;
    }
    if (any)
        out += ')';
}

template <class Mapping>
void mappedTransforms(KtDArray<ValueSpec>& list, const KtArray<int>& order,
                      const KtArray<Mapping>& mappings, char prefix) {
    for (int i = 0; i < order.count(); ++i) {
        int id = order[i];
        int index = id >= 1 && id <= 6 ? id - 1 : i;
        if (index >= mappings.count())
            continue;
        KtStr value = KhDumpExpression(mappings[index], prefix);
        if (value.isNull())
            continue;
        list.append(ValueSpec{KhDumpTransformName(id), value});
    }
}

// Where the record lines go: the stream and the one buffer every line is built in, so that
// a line costs no allocation of its own.
struct Output {
    explicit Output(std::ostream& stream) : os(stream) {}
    std::ostream& os;
    Text text;
};

// One record line, written when it is complete. One line of an output is built at a time.
class Line {
public:
    Line(Output& out, const char* record) : _os(out.os), _text(out.text) {
        _text.clear();
        _text += record;
    }
    Line& bare(const std::string& value) {
        _text += ' ';
        _text += value;
        return *this;
    }
    Line& bare(const KtStr& value) {
        _text += ' ';
        if (!value.isNull())
            _text.append(value.chars(), size_t(value.length()));
        return *this;
    }
    Line& item(const char* key, const std::string& value) {
        _text += ' ';
        _text += key;
        _text += '=';
        _text += value;
        return *this;
    }
    // key="value".
    Line& quoted(const char* key, const KtStr& value) {
        _key(key);
        _text += '"';
        if (!value.isNull())
            _text.append(value.chars(), size_t(value.length()));
        _text += '"';
        return *this;
    }
    Line& item(const char* key, const char* value) {
        _key(key);
        _text += value;
        return *this;
    }
    Line& integer(const char* key, int value) {
        _key(key);
        appendInteger(_text, value);
        return *this;
    }
    // " <prefix><id>", as "v12".
    Line& bareId(char prefix, int id) {
        _text += ' ';
        _text += prefix;
        appendInteger(_text, id);
        return *this;
    }
    Line& itemId(const char* key, char prefix, int id) {
        _key(key);
        _text += prefix;
        appendInteger(_text, id);
        return *this;
    }
    Line& item(const char* key, const KtStr& value) {
        _key(key);
        if (!value.isNull())
            _text.append(value.chars(), size_t(value.length()));
        return *this;
    }
    // The transform lists, left out when empty.
    Line& baseTransform(const char* key, const KtPoint& translation, const KtMatrix3& rotation) {
        appendBaseTransform(_text, key, translation, rotation);
        return *this;
    }
    template <class Numbers, class Mapping>
    Line& mappedTransforms(const char* key, const KtArray<int>& order,
                           const KtArray<Mapping>& mappings, char prefix) {
        appendMappedTransforms<Numbers>(_text, key, order, mappings, prefix);
        return *this;
    }
    Line& real(const char* key, float value) {
        _key(key);
        appendReal(_text, value);
        return *this;
    }
    Line& scale(const char* key, const ScaleFloat& value) {
        _key(key);
        appendScaleNumber(_text, value);
        return *this;
    }
    // "(x y z)" of three scale numbers.
    Line& scaleVector(const char* key, const ScaleFloat& x, const ScaleFloat& y,
                      const ScaleFloat& z) {
        _key(key);
        _text += '(';
        appendScaleNumber(_text, x);
        _text += ' ';
        appendScaleNumber(_text, y);
        _text += ' ';
        appendScaleNumber(_text, z);
        _text += ')';
        return *this;
    }
    // The mapping's expression, left out for code 0.
    template <class Numbers, class Mapping>
    Line& expression(const char* key, const Mapping& mapping, char prefix) {
        const size_t start = _text.size();
        _key(key);
        if (!appendExpression<Numbers>(_text, mapping, prefix))
            _text.truncate(start);
        return *this;
    }
    Line& vector(const char* key, const KtPoint& value) {
        _key(key);
        appendVector(_text, value);
        return *this;
    }
    void end() {
        _text += '\n';
        _os.write(_text.data(), std::streamsize(_text.size()));
    }

private:
    std::ostream& _os;
    Text& _text;

    void _key(const char* key) {
        _text += ' ';
        _text += key;
        _text += '=';
    }
};

// Records by integer id, the first record of an id winning. Ids are usually small and dense:
// they are then looked up in a table indexed by id, otherwise in a hash map.
template <class T> class IdIndex {
public:
    void build(const std::vector<std::pair<int, const T*>>& entries) {
        int low = 0, high = -1;
        for (const auto& e : entries) {
            low = std::min(low, e.first);
            high = std::max(high, e.first);
        }
        _dense = low >= 0 && int64_t(high) < 4 * int64_t(entries.size()) + 1024;
        if (_dense) {
            _table.assign(size_t(high + 1), nullptr);
            for (const auto& e : entries)
                if (!_table[size_t(e.first)])
                    _table[size_t(e.first)] = e.second;
            return;
        }
        _map.reserve(entries.size());
        for (const auto& e : entries)
            _map.emplace(e.first, e.second);
    }

    const T* find(int id) const {
        if (_dense)
            return id >= 0 && size_t(id) < _table.size() ? _table[size_t(id)] : nullptr;
        auto it = _map.find(id);
        return it == _map.end() ? nullptr : it->second;
    }

private:
    bool _dense = true;
    std::vector<const T*> _table;
    std::unordered_map<int, const T*> _map;
};

// Records by name in an open-addressing hash table, the first record of a name winning. The
// names stay in their records while the index is used.
template <class T> class NameIndex {
public:
    // Calls taken(i) for each entry i that is the first of its name.
    template <class Taken>
    void build(const std::vector<std::pair<std::string_view, const T*>>& entries, Taken taken) {
        size_t capacity = 16;
        while (capacity < 2 * entries.size())
            capacity *= 2;
        _slots.assign(capacity, Slot());
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            Slot& slot = _slots[_position(e.first)];
            if (!slot.record) {
                slot = Slot{e.first, e.second};
                taken(i);
            }
        }
    }

    const T* find(std::string_view name) const {
        return _slots.empty() ? nullptr : _slots[_position(name)].record;
    }

private:
    struct Slot {
        std::string_view name;
        const T* record = nullptr;
    };
    std::vector<Slot> _slots;

    // The slot holding the name, or the free slot where it would go.
    size_t _position(std::string_view name) const {
        const size_t mask = _slots.size() - 1;
        for (size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
            const Slot& slot = _slots[i];
            if (!slot.record || slot.name == name)
                return i;
        }
    }
};

// Lookups by key built once per dump, the first record of a key winning, as a linear search
// from the front would find it.
class Index {
public:
    explicit Index(const KhInfoData& data) {
        std::vector<std::pair<int, const KhSysVarLimit*>> limits;
        limits.reserve(size_t(data.limits.limits.count()));
        for (KtDLListReadCursor c(data.limits.limits); !c.atEnd(); c.next()) {
            const KhSysVarLimit* limit = *static_cast<KhSysVarLimit* const*>(c.data());
            if (limit)
                limits.emplace_back(limit->id, limit);
        }
        _limits.build(limits);

        const KhBodyDefData& bd = data.bodyDef;
        _bodyOrder.reserve(size_t(bd.bodies.count()));
        for (int i = 0; i < bd.bodies.count(); ++i)
            if (bd.bodies[i] && !bd.bodies[i]->name.isNull())
                _bodyOrder.push_back(BodyAt{bd.bodies[i], _bodyOrder.size(), false});
        std::vector<std::pair<std::string_view, const BodyAt*>> bodies;
        bodies.reserve(_bodyOrder.size());
        for (const BodyAt& at : _bodyOrder)
            bodies.emplace_back(view(at.body->name), &at);
        _bodies.build(bodies, [this](size_t i) { _bodyOrder[i].found = true; });

        std::vector<std::pair<int, const KhBDMarker*>> markers;
        for (const KtDArray<KhBDMarker*>* kind :
             {&bd.realMarkers, &bd.fixedMarkers, &bd.doubleMarkers, &bd.artificialMarkers})
            for (int i = 0; i < kind->count(); ++i)
                if ((*kind)[i])
                    markers.emplace_back((*kind)[i]->id, (*kind)[i]);
        _markers.build(markers);
    }

    // The body table points into the index's own list.
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    const KhSysVarLimit* limit(int id) const { return _limits.find(id); }
    const KhBDMarker* marker(int id) const { return _markers.find(id); }
    // The bodies are mostly looked up in the order of the body definition: the body after
    // the one found last is tried before the table, and taken only when the table would give
    // it too.
    const KhBDBody* body(const KtStr& name) const {
        if (name.isNull())
            return nullptr;
        const std::string_view text = view(name);
        const size_t next = _lastBody + 1;
        if (next < _bodyOrder.size() && _bodyOrder[next].found &&
            view(_bodyOrder[next].body->name) == text) {
            _lastBody = next;
            return _bodyOrder[next].body;
        }
        const BodyAt* at = _bodies.find(text);
        if (!at)
            return nullptr;
        _lastBody = at->at;
        return at->body;
    }

private:
    // A body of the body definition with a name, its place among them, and whether the
    // table gives it for its name (the first body of a name).
    struct BodyAt {
        const KhBDBody* body;
        size_t at;
        bool found;
    };

    IdIndex<KhSysVarLimit> _limits;
    std::vector<BodyAt> _bodyOrder;
    NameIndex<BodyAt> _bodies;
    mutable size_t _lastBody = size_t(-1);
    IdIndex<KhBDMarker> _markers;

    static std::string_view view(const KtStr& s) {
        return std::string_view(s.chars(), size_t(s.length()));
    }
};

const float kUnbounded = KhScaleDefData::kUnbounded;

bool isUnboundedLimit(const ScaleFloat& limit) {
    return (limit.value == kUnbounded || limit.value == -kUnbounded) && limit.measuredId == 0 &&
           limit.offset == 0;
}

float length(const KtPoint& p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

KtPoint divided(const KtPoint& p, float d) {
    return KtPoint(p.x / d, p.y / d, p.z / d);
}

void dumpSysVars(Output& out, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDSysVar*>& vars = data.probDef.sysVars;
    for (int i = 0; i < vars.count(); ++i) {
        const KhPDDSysVar* var = vars[i];
        if (!var)
            continue;
        Line line(out, "sys_var");
        line.bareId('v', var->id);
        if (!var->description.isNull())
            line.quoted("description", var->description);
        if (const KhSysVarLimit* limit = index.limit(var->id)) {
            if (limit->mode == 2 || limit->mode == 3)
                line.real("lower_limit", limit->lower);
            if (limit->lowerWeightGiven)
                line.real("lower_limit_weight", limit->lowerWeight);
            if (limit->mode == 1 || limit->mode == 3)
                line.real("upper_limit", limit->upper);
            if (limit->upperWeightGiven)
                line.real("upper_limit_weight", limit->upperWeight);
            if (!(limit->guideWeight == 0)) {
                line.real("guide", limit->guideValue);
                line.real("guide_weight", limit->guideWeight);
            }
        }
        line.end();
    }
}

void dumpBodies(Output& out, std::ostream& err, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDBodyMap*>& bodies = data.probDef.bodyMaps;
    for (int i = 0; i < bodies.count(); ++i) {
        const KhPDDBodyMap* body = bodies[i];
        if (!body)
            continue;
        Line line(out, "body");
        line.bare(body->name);
        if (body->graphicsId != 0)
            line.integer("id", body->graphicsId);
        if (!body->parent.isNull() && body->parent != KhReferenceSystemZero)
            line.quoted("parent", body->parent);
        if (body->type == 1)
            line.item("type", "twist");
        else if (body->type != 0)
            line.integer("type", body->type);
        const KhBDBody* bdBody = index.body(body->name);
        if (!bdBody) {
            err << "Body " << text(body->name) << " is missing in the unscaled body def\n";
        } else {
            KtMatrix3 rotation;
            bdBody->base.getRotation(rotation);
            line.baseTransform("base_transform", bdBody->base.translation(), rotation);
            if (body->type == 1) {
                line.real("twist_length", bdBody->typeOneLength);
                line.vector("twist_direction", bdBody->twistDirection());
            }
        }
        line.mappedTransforms<FloatNumbers>("transforms", body->transformOrder, body->mappings,
                                            'v');
        line.end();
    }
}

void dumpMarkers(Output& out, std::ostream& err, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDRealMarker*>& reals = data.probDef.realMarkers;
    for (int i = 0; i < reals.count(); ++i) {
        const KhPDDRealMarker* marker = reals[i];
        if (!marker)
            continue;
        Line line(out, "real_marker");
        line.integer("id", marker->id);
        if (!marker->body.isNull() && marker->body != KhReferenceSystemZero)
            line.item("body", marker->body);
        line.real("weight", marker->weight);
        if (const KhBDMarker* bd = index.marker(marker->id))
            line.vector("local", bd->position());
        else
            err << "Marker " << marker->id << " is not in the unscaled bodydef.\n";
        line.end();
    }

    const KtDArray<KhPDDArtificialMarker*>& pairs = data.probDef.artificialMarkers;
    for (int i = 0; i < pairs.count(); ++i) {
        const KhPDDArtificialMarker* pair = pairs[i];
        if (!pair)
            continue;
        Line(out, "artificial_pair")
            .integer("id", pair->id)
            .integer("other_id", pair->secondId)
            .real("weight", pair->weight)
            .end();
        const std::pair<int, const KtStr*> sides[] = {{pair->id, &pair->body},
                                                      {pair->secondId, &pair->secondBody}};
        for (const auto& side : sides) {
            Line line(out, "artificial_marker");
            line.integer("id", side.first).item("body", *side.second);
            if (const KhBDMarker* bd = index.marker(side.first))
                line.vector("local", bd->position());
            line.end();
        }
    }
}

void dumpLimitOverrides(Output& out, const KtDArray<KhScaleDefData::LimitOverride_t>& list,
                        const KtStr* pose) {
    for (int i = 0; i < list.count(); ++i) {
        const KhScaleDefData::LimitOverride_t& o = list[i];
        Line line(out, "scaling_sys_var_limit_override");
        if (pose)
            line.item("pose", *pose);
        line.itemId("sys_var", 'v', o.sysVarId);
        if (o.lower.constantPart() > -kUnbounded)
            line.scale("lower_limit", o.lower);
        if (o.upper.constantPart() < kUnbounded)
            line.scale("upper_limit", o.upper);
        line.end();
    }
}

void dumpVectorConstraints(Output& out, const KtDArray<KhScaleDefData::GlobalConst_t>& list,
                           const KtStr* pose) {
    for (int i = 0; i < list.count(); ++i) {
        const KhScaleDefData::GlobalConst_t& c = list[i];
        float localLength = length(c.local), globalLength = length(c.global);
        Line line(out, "scaling_vector_constraint");
        if (pose)
            line.item("pose", *pose);
        line.item("body", c.bodyName)
            .vector("local_direction", divided(c.local, localLength))
            .vector("global_direction", divided(c.global, globalLength))
            .real("weight", localLength * globalLength)
            .end();
    }
}

void dumpPositionConstraints(Output& out, const KtDArray<KhScaleDefData::PositionConst_t>& list,
                             const KtStr* pose) {
    for (int i = 0; i < list.count(); ++i) {
        const KhScaleDefData::PositionConst_t& c = list[i];
        Line line(out, "scaling_position_constraint");
        if (pose)
            line.item("pose", *pose);
        line.item("body", c.bodyName);
        if (c.parentName != "GLOBAL")
            line.item("parent_body", c.parentName);
        line.real("weight", c.weight);
        const KtPoint& p = c.localPosition;
        if (!(p.x == 0 && p.y == 0 && p.z == 0))
            line.vector("local", p);
        line.baseTransform("base_transform", c.baseTranslation, c.baseRotation);
        line.mappedTransforms<ScaleNumbers>("transforms", c.transformOrder, c.mappings, 's');
        line.end();
    }
}

void dumpScaling(Output& out, const KhScaleDefData& sd) {
    if (sd.isEmpty())
        return;
    for (int k = 0; k < sd.scalingVars.count(); ++k) {
        const KhScaleDefData::ScaleVar& var = sd.scalingVars[k];
        Line line(out, "scaling_var");
        line.bareId('s', k + 1).item("name", var.name);
        if (!var.description.isNull())
            line.quoted("description", var.description);
        if (!isUnboundedLimit(var.lower))
            line.scale("lower_limit", var.lower);
        if (!isUnboundedLimit(var.upper))
            line.scale("upper_limit", var.upper);
        line.end();
    }

    Line(out, "scaling_params")
        .integer("scale_real_count", sd.realCount)
        .real("default_real_weight", sd.defaultRealWeight)
        .end();

    for (int i = 0; i < sd.realWeightOverrides.count(); ++i)
        Line(out, "scaling_real_weight_override")
            .integer("marker_id", sd.realWeightOverrides[i].markerId)
            .real("weight", sd.realWeightOverrides[i].weight)
            .end();
    for (int i = 0; i < sd.artificialWeightOverrides.count(); ++i) {
        const KhScaleDefData::ArtificialWeightOverride_t& o = sd.artificialWeightOverrides[i];
        Line(out, "scaling_artificial_weight_override")
            .integer("marker_id", o.markerId)
            .integer("other_marker_id", o.otherMarkerId)
            .real("weight", o.weight)
            .end();
    }

    dumpLimitOverrides(out, sd.limitOverrides, nullptr);

    for (int i = 0; i < sd.bodyScalings.count(); ++i) {
        const KhScaleDefData::BodyParams_t& b = sd.bodyScalings[i];
        const KtPoint* axes[] = {&b.firstAxis, &b.secondAxis, &b.thirdAxis};
        for (int axis = 0; axis < 3; ++axis) {
            Line line(out, "body_scaling_transform");
            if (!b.bodyName.isNull())
                line.item("body", b.bodyName);
            line.vector("direction", *axes[axis]);
            line.expression<ScaleNumbers>("value", b.scalings[axis], 's').end();
        }
    }

    for (int i = 0; i < sd.temps.count(); ++i) {
        const KhScaleDefData::TempData_t& t = sd.temps[i];
        Line line(out, "temp_marker");
        line.integer("id", t.id).item("body", t.bodyName);
        if (!t.relativeBodyName.isNull() && t.relativeBodyName != t.bodyName)
            line.item("relative_body", t.relativeBodyName);
        line.real("weight", t.weight).scaleVector("local", t.x, t.y, t.z).end();
    }

    dumpPositionConstraints(out, sd.positionConstraints, nullptr);
    dumpVectorConstraints(out, sd.globalConstraints, nullptr);

    for (int i = 0; i < sd.poses.count(); ++i) {
        const KhScaleDefData::Pose_t* pose = sd.poses[i];
        if (!pose)
            continue;
        Line(out, "scaling_pose").bare(text(pose->name)).end();
        dumpLimitOverrides(out, pose->limitOverrides, &pose->name);
        dumpVectorConstraints(out, pose->globalConstraints, &pose->name);
        dumpPositionConstraints(out, pose->positionConstraints, &pose->name);
    }
}

} // namespace

KtStr KhDumpReal(float value) {
    return KtStr(real(value).c_str());
}

KtStr KhDumpVector(const KtPoint& point) {
    return KtStr(vectorText(point).c_str());
}

KtStr KhDumpScaleNumber(const ScaleFloat& number) {
    return KtStr(scaleNumber(number).c_str());
}

KtStr KhDumpExpression(const KhBasicVarMapping<float>& mapping, char prefix) {
    return expression<FloatNumbers>(mapping, prefix);
}

KtStr KhDumpExpression(const KhScaleDefData::Mapping& mapping, char prefix) {
    return expression<ScaleNumbers>(mapping, prefix);
}

KtStr KhDumpTransformName(int id) {
    return KtStr(transformName(id));
}

void KhDumpBaseTransform(KtDArray<ValueSpec>& list, const KtPoint& translation,
                         const KtMatrix3& rotation) {
    static const int order[3] = {1, 2, 3};
    float angles[3];
    KtMatrix3ToEuler(angles, order, rotation);
    const float values[6] = {translation.x, translation.y, translation.z,
                             angles[0],     angles[1],     angles[2]};
    for (int i = 0; i < 6; ++i)
        if (!(values[i] == 0))
            list.append(ValueSpec{KhDumpTransformName(i + 1), KhDumpReal(values[i])});
}

void KhDumpMappedTransforms(KtDArray<ValueSpec>& list, const KtArray<int>& order,
                            const KtArray<KhBasicVarMapping<float>>& mappings, char prefix) {
    mappedTransforms(list, order, mappings, prefix);
}

void KhDumpMappedTransforms(KtDArray<ValueSpec>& list, const KtArray<int>& order,
                            const KtArray<KhScaleDefData::Mapping>& mappings, char prefix) {
    mappedTransforms(list, order, mappings, prefix);
}

KtStr KhDumpTransformList(const KtDArray<ValueSpec>& list) {
    std::string out = "(";
    for (int i = 0; i < list.count(); ++i) {
        if (i > 0)
            out += ' ';
        out += text(list[i].name) + "=" + text(list[i].value);
    }
    out += ")";
    return KtStr(out.c_str());
}

void KhDumpInfo(std::ostream& out, std::ostream& err, const KhInfoData& data) {
    Index index(data);
    Output output(out);
    dumpSysVars(output, data, index);
    dumpBodies(output, err, data, index);
    dumpMarkers(output, err, data, index);
    dumpScaling(output, data.scaleDef);
}
