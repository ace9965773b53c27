// The scale definition file: the writer, which refuses a definition that would not read
// back as it is.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "probdata/KhProbDefData.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhScaleDefDataFileForm.h"
#include "probdata/KhScaleDefTokens.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

namespace {

// White space as std::isspace gives it, without a library call for the characters every
// locale agrees on.
bool isSpaceChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80)
        return u == ' ' || (u >= '\t' && u <= '\r');
    return std::isspace(u) != 0;
}

// Whether the text passes the block reader unchanged with more of its line after it.
bool blockSafe(const KtStr& text) {
    return !KtTagValueProblem(text, KtTagValuePlace::WithinBlockLine);
}

// Whether the reader takes the name as a mapping code (a whole number of 0 or below) rather
// than as a scaling variable's name.
bool readsAsMappingCode(const KtStr& name) {
    int value = 0;
    return KhParseWholeInt(name, &value) && value <= 0;
}

// How a string is written as a token that the reader takes back unchanged, wherever it stands
// on its line: as a word when it has no white space, does not begin with a double quote, a '#'
// (a comment) or a '}' (a block's end at the start of a line) and does not end with a '{' (a
// nested block) or a backslash (a continued line); else as a quoted string when it holds no
// double quote; else not at all.
enum class TokenKind { Unwritable, Word, Quoted };

TokenKind tokenKind(const KtStr& text) {
    if (!blockSafe(text))
        return TokenKind::Unwritable;
    // Safe text holds no zero byte: its characters are the whole text.
    const std::string_view s(text.charsOrEmpty(), size_t(text.length()));
    bool space = std::any_of(s.begin(), s.end(), isSpaceChar);
    if (!s.empty() && !space && s[0] != '"' && s[0] != '#' && s[0] != '}' && s.back() != '{' &&
        s.back() != '\\')
        return TokenKind::Word;
    if (s.find('"') != std::string_view::npos)
        return TokenKind::Unwritable;
    return TokenKind::Quoted;
}

// The token form, empty when there is none.
void appendTokenForm(const KtStr& text, TokenKind kind, std::string& out) {
    if (kind == TokenKind::Unwritable)
        return;
    if (kind == TokenKind::Quoted)
        out += '"';
    out += view(text);
    if (kind == TokenKind::Quoted)
        out += '"';
}

bool tokenForm(const KtStr& text, std::string* out) {
    TokenKind kind = tokenKind(text);
    out->clear();
    appendTokenForm(text, kind, *out);
    return kind != TokenKind::Unwritable;
}

// The characters of a text that has a token form: it holds no zero byte, so they are the whole
// text (the null string has none).
std::string_view tokenChars(const KtStr& text) {
    return std::string_view(text.charsOrEmpty(), size_t(text.length()));
}

// The length of the token form of a text of the given kind.
size_t tokenSize(const KtStr& text, TokenKind kind) {
    switch (kind) {
    case TokenKind::Unwritable:
        return 0;
    case TokenKind::Word:
        return tokenChars(text).size();
    case TokenKind::Quoted:
        break;
    }
    return tokenChars(text).size() + 2;
}

// Whether the text reads back unchanged as the value of a tagged line inside a block.
bool tagValueForm(const KtStr& text) {
    return !KtTagValueProblem(text, KtTagValuePlace::LineInBlock);
}

std::string tokenFormOrEmpty(const KtStr& text) {
    std::string s;
    tokenForm(text, &s);
    return s;
}

// The text of a temp's body: the relative body, "/" and the body when they differ.
KtStr tempBodyText(const KhScaleDefData::TempData_t& t) {
    if (t.relativeBodyName == t.bodyName)
        return t.bodyName;
    return KtStr(str(t.relativeBodyName).c_str()) + "/" + str(t.bodyName).c_str();
}

// The live terms of a mapping in order, taken along the list's nodes as a read cursor takes
// them, without the cursor's bookkeeping (the writer changes nothing).
template <class F> void forEachTerm(const Mapping& m, F&& f) {
    for (const Kt_DLListNode* n = m.terms.head(); n; n = n->next)
        if (!n->deleted)
            f(*static_cast<const KhScaleDefData::MappingTerm*>(n->data));
}

// The file's text, formatted with to_chars into blocks in memory that go to a stream once the
// text is complete. Only the kinds of value the file holds can be put; a real goes through
// real().
class TextOut {
public:
    TextOut() : _buffer(new char[kBlock]), _pos(_buffer.get()), _end(_pos + kBlock) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // A string literal, its length known at compile time.
    template <size_t N> TextOut& operator<<(const char (&s)[N]) {
        _put(s, N - 1);
        return *this;
    }
    TextOut& operator<<(const std::string& s) {
        _put(s.data(), s.size());
        return *this;
    }
    TextOut& operator<<(std::string_view s) {
        _put(s.data(), s.size());
        return *this;
    }
    TextOut& operator<<(char c) {
        if (_pos == _end)
            flush();
        *_pos++ = c;
        return *this;
    }
    TextOut& operator<<(int n) {
        _room(kNumber);
        _pos = std::to_chars(_pos, _end, n).ptr;
        return *this;
    }
    template <class T> TextOut& operator<<(T) = delete;

    // Six significant digits in the shorter of the fixed and exponent forms, as "%g" gives them.
    void real(float v) {
        _room(kNumber);
        if (!_shortDecimal(v))
            _pos = std::to_chars(_pos, _end, double(v), std::chars_format::general, 6).ptr;
    }
    // `n` blanks.
    void blanks(size_t n) {
        while (n > 0) {
            if (_pos == _end)
                flush();
            const size_t step = std::min(n, size_t(_end - _pos));
            std::memset(_pos, ' ', step);
            _pos += step;
            n -= step;
        }
    }
    // A string in its token form of the given kind (nothing when it has none), padded with
    // blanks to at least `width` characters.
    void token(const KtStr& text, TokenKind kind, size_t width = 0) {
        if (kind == TokenKind::Word) {
            *this << tokenChars(text);
        } else if (kind == TokenKind::Quoted) {
            *this << '"' << tokenChars(text) << '"';
        }
        const size_t n = tokenSize(text, kind);
        if (n < width)
            blanks(width - n);
    }
    // Writes the text to the stream.
    void writeTo(std::ostream& os) const {
        for (const Block& b : _blocks)
            os.write(b.text.get(), std::streamsize(b.size));
        os.write(_buffer.get(), std::streamsize(_pos - _buffer.get()));
    }

private:
    static const size_t kBlock = size_t(64) << 10;
    static const size_t kNumber = 32; // the longest number written, with room to spare

    // A value that is exactly a decimal of at most six digits, none of them more than six
    // places after the point (as 0.25, -1.5 or 1000 are): "%g" shows exactly those digits in
    // the fixed form, which is put here directly, as to_chars takes far longer. False for
    // every other value. A float has at most six places exactly when it is a whole number of
    // 64ths, j / 2^b with j odd and b <= 6, which is j * 5^b / 10^b: b places.
    bool _shortDecimal(float v) {
        static const uint32_t fivePowers[] = {1, 5, 25, 125, 625, 3125, 15625};
        static const uint32_t tenPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
        const float a = std::fabs(v);
        if (a == 0) {
            if (std::signbit(v))
                *_pos++ = '-';
            *_pos++ = '0';
            return true;
        }
        if (!(a < 1e6f))
            return false;
        const float sixtyFourths = a * 64; // exact below 2^20
        if (sixtyFourths != std::floor(sixtyFourths))
            return false;
        const uint32_t n = uint32_t(sixtyFourths);
        const uint32_t whole = n >> 6;
        const int places = (n & 63) != 0 ? 6 - __builtin_ctz(n) : 0;
        const uint32_t fraction = ((n & 63) >> (6 - places)) * fivePowers[places];
        if (whole * uint64_t(tenPowers[places]) + fraction >= 1000000)
            return false;
        if (v < 0)
            *_pos++ = '-';
        _pos = std::to_chars(_pos, _end, whole).ptr;
        if (places > 0) {
            *_pos++ = '.';
            uint32_t rest = fraction;
            for (int i = places - 1; i >= 0; --i, rest /= 10)
                _pos[i] = char('0' + rest % 10);
            _pos += places;
        }
        return true;
    }
    struct Block {
        std::unique_ptr<char[]> text;
        size_t size;
    };

    // Keeps what the current block holds and goes on in a new one.
    void flush() {
        if (_pos == _buffer.get())
            return;
        const size_t size = size_t(_pos - _buffer.get());
        _blocks.push_back({std::move(_buffer), size});
        _buffer.reset(new char[kBlock]);
        _pos = _buffer.get();
        _end = _pos + kBlock;
    }
    void _room(size_t n) {
        if (size_t(_end - _pos) < n)
            flush();
    }
    void _put(const char* s, size_t n) {
        if (n > size_t(_end - _pos)) {
            flush();
            if (n > kBlock) {
                // A text longer than a block (a very long name) is a block of its own.
                std::unique_ptr<char[]> copy(new char[n]);
                std::memcpy(copy.get(), s, n);
                _blocks.push_back({std::move(copy), n});
                return;
            }
        }
        std::memcpy(_pos, s, n);
        _pos += n;
    }

    std::vector<Block> _blocks; // the text before the current block
    std::unique_ptr<char[]> _buffer;
    char* _pos;
    char* _end;
};

// How the file names the problem definition's system variables: by the description in double
// quotes when it names exactly that variable when read back, else by the id (which the reader
// takes as it is). The variables are indexed on the first reference, and each one's form is
// judged once.
class SysVarForms {
public:
    explicit SysVarForms(const KhProbDefData& def) : _vars(def.sysVars) {}

    void put(TextOut& out, int id) {
        if (!_indexed)
            _index();
        const int i = _first(id);
        if (i >= 0 && _sameAs[size_t(i)] >= 0 && _quotable[size_t(i)] &&
            _uses[size_t(_sameAs[size_t(i)])] == 1)
            out << '"' << _text[size_t(i)] << '"';
        else
            out << id;
    }

private:
    // The index of the first variable of the id, or -1.
    int _first(int id) const {
        if (id >= 0 && size_t(id) < _byId.size())
            return _byId[size_t(id)];
        auto found = _sparseById.find(id);
        return found != _sparseById.end() ? found->second : -1;
    }

    static uint64_t _hash(std::string_view s) {
        uint64_t h = 14695981039346656037ULL;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return h;
    }

    // The first variable of each id; how many variables carry each description (texts
    // compared up to a zero byte, as the lookups key them), in an open-addressed table; and
    // whether each description can stand in double quotes, judged while its text is at hand.
    void _index() {
        _indexed = true;
        const int n = _vars.count();
        // Ids are mostly 1 to n: those below a bound are found in an array.
        _byId.assign(size_t(n) * 2 + 64, -1);
        _sameAs.assign(size_t(n), -1);
        _uses.assign(size_t(n), 0);
        _quotable.assign(size_t(n), 0);
        _text.assign(size_t(n), std::string_view());
        size_t slots = 16;
        while (slots < size_t(n) * 2)
            slots *= 2;
        std::vector<int> table(slots, -1);
        std::vector<std::string_view> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const KhPDDSysVar* v = _vars[i];
            if (!v)
                continue;
            if (v->id >= 0 && size_t(v->id) < _byId.size()) {
                if (_byId[size_t(v->id)] < 0)
                    _byId[size_t(v->id)] = i;
            } else {
                _sparseById.emplace(v->id, i);
            }
            if (v->description.isNull())
                continue;
            const std::string_view key = view(v->description);
            keys[size_t(i)] = key;
            size_t at = size_t(_hash(key)) & (slots - 1);
            while (table[at] >= 0 && keys[size_t(table[at])] != key)
                at = (at + 1) & (slots - 1);
            if (table[at] < 0)
                table[at] = i;
            _sameAs[size_t(i)] = table[at];
            ++_uses[size_t(table[at])];
            if (blockSafe(v->description) &&
                tokenChars(v->description).find('"') == std::string_view::npos) {
                _quotable[size_t(i)] = 1;
                _text[size_t(i)] = tokenChars(v->description);
            }
        }
    }

    const KtDArray<KhPDDSysVar*>& _vars;
    bool _indexed = false;
    std::vector<int> _byId;                   // the first variable of each small id, or -1
    std::unordered_map<int, int> _sparseById; // the same for the other ids
    std::vector<int> _sameAs;            // the first variable of the same description, -1 for none
    std::vector<int> _uses;              // at that first variable: how many share it
    std::vector<uint8_t> _quotable;      // whether the description reads back in quotes
    std::vector<std::string_view> _text; // that description's characters
};
// The writer makes the file's text in memory in one pass over the definition, which also notes
// whatever it meets that would not read back; the full check in its own order, which gives the
// message, runs only when the pass met such a fault.
class ScaleDefWriter {
public:
    ScaleDefWriter(const KhScaleDefData& def, const KhProbDefData& probDef)
        : _def(def), _sysVars(probDef) {
        _varForms.reserve(size_t(def.scalingVars.count()));
        _firstVarByName.reserve(size_t(def.scalingVars.count()));
        for (int i = 0; i < def.scalingVars.count(); ++i) {
            _firstVarByName.emplace(view(def.scalingVars[i].name), i + 1);
            _varForms.push_back(tokenFormOrEmpty(def.scalingVars[i].name));
        }
        _namable.reserve(size_t(def.scalingVars.count()));
        for (int n = 1; n <= def.scalingVars.count(); ++n)
            _namable.push_back(_varNameOnlyOf(n));
    }

    // Refuses, with the message of the first fault, a definition that would not read back.
    bool checkWritable();
    // Makes the text after the header; false when it met a fault, which checkWritable reports.
    bool format() {
        _fault = false;
        _writeSections();
        return !_fault;
    }
    void writeTo(std::ostream& os) const { _os.writeTo(os); }

private:
    void _writeSections();
    // Notes a number the file has no form for, written or not.
    void _finite(float v) { _fault = _fault || !std::isfinite(v); }
    void _finite(const ScaleFloat& n) {
        _finite(n.value);
        _finite(n.offset);
        _noteFault(n.measuredId < 0);
    }
    void _noteFault(bool fault) { _fault = _fault || fault; }
    void _real(float v) {
        _finite(v);
        _os.real(v);
    }
    void _point(const KtPoint& p) {
        _real(p.x);
        _os << ' ';
        _real(p.y);
        _os << ' ';
        _real(p.z);
    }
    void _number(const ScaleFloat& n, KhScaleTokens::Star star = KhScaleTokens::kNoStar);
    void _mapping(const Mapping& m);
    void _varName(int n);
    void _sysVar(int id) { _sysVars.put(_os, id); }
    void _pad(std::string_view text, size_t width) {
        _os << text;
        if (text.size() < width)
            _os.blanks(width - text.size());
    }
    void _limits(const KtDArray<LimitOverride>& list, std::string_view indent);
    void _guides(const KtDArray<GuideOverride>& list, std::string_view indent);
    void _globals(const KtDArray<GlobalConst>& list, std::string_view indent);
    void _position(const PositionConst& c, std::string_view indent);
    bool _mappingNamable(const Mapping& m) const;
    bool _varNamable(int n) const {
        return n >= 1 && n <= _def.scalingVars.count() && _namable[size_t(n - 1)];
    }
    bool _varNameOnlyOf(int n) const;

    const KhScaleDefData& _def;
    TextOut _os;
    SysVarForms _sysVars;
    std::unordered_map<std::string_view, int> _firstVarByName;
    std::vector<std::string> _varForms; // the token form of each variable's name
    std::vector<bool> _namable;         // whether variable n + 1 can be named in the file
    std::vector<TokenKind> _kinds;      // the kinds of one list of names, while it is written
    bool _fault = false;                // whether the text made so far met a fault
};

// Whether the name of variable n reads back as n: not a number the reader takes as a code, and
// the name of no variable before it.
bool ScaleDefWriter::_varNameOnlyOf(int n) const {
    const KtStr& name = _def.scalingVars[n - 1].name;
    if (readsAsMappingCode(name))
        return false;
    auto first = _firstVarByName.find(view(name));
    return first != _firstVarByName.end() && first->second == n;
}

bool ScaleDefWriter::_mappingNamable(const Mapping& m) const {
    if (m.code > 0)
        return _varNamable(m.code);
    bool namable = true;
    forEachTerm(m, [&](const KhScaleDefData::MappingTerm& t) {
        namable = namable && _varNamable(t.sysVar);
    });
    return namable;
}

// Whether every number of the definition is finite: the file has no form for the others.
// Also tells, through numbered, whether every measured constant number is one the reader
// takes (none below 0; 0 is a plain number).
bool allFinite(const KhScaleDefData& d, bool* numbered) {
    bool ok = true;
    *numbered = true;
    auto f = [&ok](float v) { ok = ok && std::isfinite(v); };
    auto sf = [&f, numbered](const ScaleFloat& n) {
        f(n.value);
        f(n.offset);
        *numbered = *numbered && n.measuredId >= 0;
    };
    auto point = [&f](const KtPoint& p) {
        f(p.x);
        f(p.y);
        f(p.z);
    };
    auto mapping = [&sf](const Mapping& m) {
        sf(m.constant);
        forEachTerm(m, [&sf](const KhScaleDefData::MappingTerm& t) { sf(t.factor); });
    };
    auto limits = [&sf](const KtDArray<LimitOverride>& list) {
        for (int i = 0; i < list.count(); ++i) {
            sf(list[i].lower);
            sf(list[i].upper);
        }
    };
    auto guides = [&f](const KtDArray<GuideOverride>& list) {
        for (int i = 0; i < list.count(); ++i) {
            f(list[i].value);
            f(list[i].weight);
        }
    };
    auto globals = [&point](const KtDArray<GlobalConst>& list) {
        for (int i = 0; i < list.count(); ++i) {
            point(list[i].local);
            point(list[i].global);
        }
    };
    auto positions = [&](const KtDArray<PositionConst>& list) {
        for (int i = 0; i < list.count(); ++i) {
            const PositionConst& c = list[i];
            for (int k = 0; k < c.mappings.count(); ++k)
                mapping(c.mappings[k]);
            f(c.weight);
            point(c.localPosition);
            point(c.baseTranslation);
            for (float v : c.baseRotation.m)
                f(v);
        }
    };
    f(d.defaultRealWeight);
    for (int i = 0; i < d.realWeightOverrides.count(); ++i)
        f(d.realWeightOverrides[i].weight);
    for (int i = 0; i < d.artificialWeightOverrides.count(); ++i)
        f(d.artificialWeightOverrides[i].weight);
    limits(d.limitOverrides);
    guides(d.guideOverrides);
    for (int i = 0; i < d.scalingVars.count(); ++i) {
        sf(d.scalingVars[i].lower);
        sf(d.scalingVars[i].upper);
    }
    for (int i = 0; i < d.bodyScalings.count(); ++i) {
        const KhScaleDefData::BodyParams_t& b = d.bodyScalings[i];
        point(b.firstAxis);
        point(b.secondAxis);
        point(b.thirdAxis);
        for (const Mapping& m : b.scalings)
            mapping(m);
    }
    for (int i = 0; i < d.temps.count(); ++i) {
        sf(d.temps[i].x);
        sf(d.temps[i].y);
        sf(d.temps[i].z);
        f(d.temps[i].weight);
    }
    globals(d.globalConstraints);
    positions(d.positionConstraints);
    for (int i = 0; i < d.poses.count(); ++i) {
        if (const Pose* p = d.poses[i]) {
            limits(p->limitOverrides);
            guides(p->guideOverrides);
            globals(p->globalConstraints);
            positions(p->positionConstraints);
        }
    }
    return ok;
}

// Refuses, before anything is written, a definition that would not read back as it is.
bool ScaleDefWriter::checkWritable() {
    bool numbered = true;
    if (!allFinite(_def, &numbered)) {
        KtReportError("A number that is not finite cannot be written.");
        return false;
    }
    if (!numbered) {
        KtReportError("A measured constant number below 1 cannot be written.");
        return false;
    }
    auto name = [](const KtStr& text) {
        if (tokenKind(text) != TokenKind::Unwritable)
            return true;
        KhScaleError("The name '" + str(text) +
                     "' cannot be written so that it reads back unchanged.");
        return false;
    };
    auto mapping = [this](const Mapping& m) {
        if (_mappingNamable(m))
            return true;
        KtReportError("A mapping refers to a scaling variable that cannot be named in the file.");
        return false;
    };
    auto tagValue = [](const KtStr& text) {
        if (tagValueForm(text))
            return true;
        KhScaleError("The name '" + str(text) +
                     "' cannot be written so that it reads back unchanged.");
        return false;
    };
    auto positions = [&mapping, &tagValue](const KtDArray<PositionConst>& list) {
        for (int i = 0; i < list.count(); ++i) {
            if (list[i].bodyName.isNull()) {
                KtReportError("A POSITION_CONSTRAINT without a BODY cannot be written.");
                return false;
            }
            if (!tagValue(list[i].bodyName) || !tagValue(list[i].parentName))
                return false;
            for (int k = 0; k < list[i].mappings.count(); ++k)
                if (!mapping(list[i].mappings[k]))
                    return false;
        }
        return true;
    };
    auto globals = [&name](const KtDArray<GlobalConst>& list) {
        for (int i = 0; i < list.count(); ++i)
            if (!name(list[i].bodyName))
                return false;
        return true;
    };
    for (int i = 0; i < _def.scalingVars.count(); ++i) {
        const KhScaleDefData::ScaleVar& v = _def.scalingVars[i];
        if (!name(v.name) || (!v.description.isNull() && !name(v.description)))
            return false;
    }
    for (int i = 0; i < _def.bodyScalings.count(); ++i) {
        const KhScaleDefData::BodyParams_t& b = _def.bodyScalings[i];
        if (!name(b.bodyName))
            return false;
        for (const Mapping& m : b.scalings)
            if (!mapping(m))
                return false;
    }
    for (int i = 0; i < _def.temps.count(); ++i) {
        const KhScaleDefData::TempData_t& t = _def.temps[i];
        // A temp without a body (never one read from a file) has no form either.
        if (t.bodyName.isNull() || t.relativeBodyName.isNull() ||
            t.relativeBodyName.findChar('/') || !name(tempBodyText(t))) {
            KhScaleError("The name '" + str(tempBodyText(t)) +
                         "' cannot be written so that it reads back unchanged.");
            return false;
        }
    }
    if (!positions(_def.positionConstraints) || !globals(_def.globalConstraints))
        return false;
    for (int i = 0; i < _def.poses.count(); ++i) {
        const Pose* p = _def.poses[i];
        if (!p)
            continue;
        if (p->name.isNull()) {
            KtReportError("A pose without a name cannot be written.");
            return false;
        }
        if (!tagValue(p->name))
            return false;
        if (!positions(p->positionConstraints) || !globals(p->globalConstraints))
            return false;
    }
    return true;
}

void ScaleDefWriter::_number(const ScaleFloat& n, KhScaleTokens::Star star) {
    _finite(n);
    if (n.measuredId == 0) {
        if (star == KhScaleTokens::kLowerStar && n.value == -KhScaleDefData::kUnbounded)
            _os << '*';
        else if (star == KhScaleTokens::kUpperStar && n.value == KhScaleDefData::kUnbounded)
            _os << '*';
        else
            _real(n.value);
        return;
    }
    _os << "[m" << n.measuredId;
    if (n.offset != 0.0f) {
        _os << " + ";
        _real(n.offset);
    } else {
        _os << ' ';
        _real(n.value);
    }
    _os << ']';
}

void ScaleDefWriter::_varName(int n) {
    if (n >= 1 && n <= _def.scalingVars.count())
        _os << _varForms[size_t(n - 1)];
    else
        _os << n;
}

// The terms are checked as the check does, also where they are not written.
void ScaleDefWriter::_mapping(const Mapping& m) {
    _finite(m.constant);
    if (m.code > 0) {
        _noteFault(!_varNamable(m.code));
        forEachTerm(m, [this](const KhScaleDefData::MappingTerm& term) { _finite(term.factor); });
        _varName(m.code);
        return;
    }
    _os << m.code;
    if (m.code == 0) {
        forEachTerm(m, [this](const KhScaleDefData::MappingTerm& term) {
            _finite(term.factor);
            _noteFault(!_varNamable(term.sysVar));
        });
        return;
    }
    _os << ' ';
    _number(m.constant);
    forEachTerm(m, [this](const KhScaleDefData::MappingTerm& term) {
        _noteFault(!_varNamable(term.sysVar));
        _os << ' ';
        _varName(term.sysVar);
        _os << ' ';
        _number(term.factor);
    });
}

void ScaleDefWriter::_limits(const KtDArray<LimitOverride>& list, std::string_view indent) {
    for (int i = 0; i < list.count(); ++i) {
        _os << indent;
        _sysVar(list[i].sysVarId);
        _os << ' ';
        _number(list[i].lower, KhScaleTokens::kLowerStar);
        _os << ' ';
        _number(list[i].upper, KhScaleTokens::kUpperStar);
        _os << '\n';
    }
}

void ScaleDefWriter::_guides(const KtDArray<GuideOverride>& list, std::string_view indent) {
    for (int i = 0; i < list.count(); ++i) {
        _os << indent << "SYS_VAR_GUIDE_OVERRIDE {\n" << indent << "  SYS_VAR: ";
        _sysVar(list[i].sysVarId);
        _os << '\n' << indent << "  VALUE: ";
        _real(list[i].value);
        _os << '\n' << indent << "  WEIGHT: ";
        _real(list[i].weight);
        _os << '\n' << indent << "}\n";
    }
}

void ScaleDefWriter::_globals(const KtDArray<GlobalConst>& list, std::string_view indent) {
    _os << indent << "GLOBAL_CONSTRAINTS {\n";
    if (list.count() > 0) {
        std::vector<TokenKind>& kinds = _kinds;
        kinds.resize(size_t(list.count()));
        size_t width = 0;
        for (int i = 0; i < list.count(); ++i) {
            kinds[size_t(i)] = tokenKind(list[i].bodyName);
            _noteFault(kinds[size_t(i)] == TokenKind::Unwritable);
            width = std::max(width, tokenSize(list[i].bodyName, kinds[size_t(i)]));
        }
        _os << indent << "  # ";
        _pad("body", width);
        _os << "    local            global\n";
        for (int i = 0; i < list.count(); ++i) {
            _os << indent << "  ";
            _os.token(list[i].bodyName, kinds[size_t(i)], width);
            _os << ' ';
            _point(list[i].local);
            _os << "  ";
            _point(list[i].global);
            _os << '\n';
        }
    }
    _os << indent << "}\n";
}

void ScaleDefWriter::_position(const PositionConst& c, std::string_view indent) {
    _noteFault(c.bodyName.isNull() || !tagValueForm(c.bodyName) || !tagValueForm(c.parentName));
    for (float v : c.baseRotation.m)
        _finite(v);
    _os << indent << "POSITION_CONSTRAINT {\n";
    _os << indent << "  BODY: " << view(c.bodyName) << '\n';
    _os << indent << "  PARENT: " << view(c.parentName) << '\n';
    _os << indent << "  LOCAL_POSITION: ";
    _point(c.localPosition);
    _os << '\n' << indent << "  WEIGHT: ";
    _real(c.weight);
    _os << '\n' << indent << "  BASE_TRANSLATION: ";
    _point(c.baseTranslation);
    static const int zyx[3] = {3, 2, 1};
    float angles[3];
    KtMatrix3ToEuler(angles, zyx, c.baseRotation);
    _os << '\n' << indent << "  BASE_ROTATION: ";
    // Adding 0 turns a negative zero into 0, so that an identity is written "0 0 0".
    _point(KtPoint(angles[0] + 0.0f, angles[1] + 0.0f, angles[2] + 0.0f));
    _os << " Z Y X\n" << indent << "  TRANSFORM_ORDER:";
    for (int i = 0; i < c.transformOrder.count(); ++i)
        _os << ' ' << c.transformOrder[i];
    _os << '\n' << indent << "  MAPPING {\n";
    for (int i = 0; i < c.mappings.count(); ++i) {
        _os << indent << "    ";
        _mapping(c.mappings[i]);
        _os << '\n';
    }
    _os << indent << "  }\n" << indent << "}\n";
}

void ScaleDefWriter::_writeSections() {
    const KhScaleDefData& d = _def;
    _os << "REAL_COUNT: " << d.realCount << '\n' << "DEFAULT_REAL_WEIGHT: ";
    _real(d.defaultRealWeight);
    _os << '\n';

    _os << "REAL_WEIGHT_OVERRIDES {\n";
    for (int i = 0; i < d.realWeightOverrides.count(); ++i) {
        _os << "  " << d.realWeightOverrides[i].markerId << ' ';
        _real(d.realWeightOverrides[i].weight);
        _os << '\n';
    }
    _os << "}\n";

    _os << "ARTIFICIAL_PAIR_WEIGHT_OVERRIDES {\n";
    for (int i = 0; i < d.artificialWeightOverrides.count(); ++i) {
        const KhScaleDefData::ArtificialWeightOverride_t& o = d.artificialWeightOverrides[i];
        _os << "  " << o.markerId << ' ' << o.otherMarkerId << ' ';
        _real(o.weight);
        _os << '\n';
    }
    _os << "}\n";

    _os << "LIMIT_ADJUSTMENTS {\n";
    _limits(d.limitOverrides, "  ");
    _os << "}\n";

    _guides(d.guideOverrides, "");

    _os << "SCALING_VARIABLES {\n";
    if (d.scalingVars.count() > 0) {
        size_t width = 0;
        for (int i = 0; i < d.scalingVars.count(); ++i)
            width = std::max(width, _varForms[size_t(i)].size());
        _os << "  # variable name    lower limit (none)  upper limit (none)\n";
        for (int i = 0; i < d.scalingVars.count(); ++i) {
            const KhScaleDefData::ScaleVar& v = d.scalingVars[i];
            _noteFault(_varForms[size_t(i)].empty()); // a name with no token form
            _os << "  ";
            _pad(_varForms[size_t(i)], width);
            _os << ' ';
            _number(v.lower, KhScaleTokens::kLowerStar);
            _os << ' ';
            _number(v.upper, KhScaleTokens::kUpperStar);
            if (!v.description.isNull()) {
                // Quoted as a rule; a description holding a double quote reads back as a word.
                const TokenKind kind = tokenKind(v.description);
                _noteFault(kind == TokenKind::Unwritable);
                const std::string_view text = view(v.description);
                if (text.find('"') == std::string_view::npos) {
                    _os << " \"" << text << '"';
                } else {
                    _os << ' ';
                    _os.token(v.description, kind);
                }
            }
            _os << '\n';
        }
    }
    _os << "}\n";

    for (int i = 0; i < d.poses.count(); ++i) {
        const Pose* p = d.poses[i];
        if (!p)
            continue;
        _noteFault(p->name.isNull() || !tagValueForm(p->name));
        _os << "POSE {\n"
            << "  NAME: " << view(p->name) << '\n';
        if (p->limitOverrides.count() > 0) {
            _os << "  LIMIT_ADJUSTMENTS {\n";
            _limits(p->limitOverrides, "    ");
            _os << "  }\n";
        }
        _guides(p->guideOverrides, "  ");
        if (p->globalConstraints.count() > 0)
            _globals(p->globalConstraints, "  ");
        for (int k = 0; k < p->positionConstraints.count(); ++k)
            _position(p->positionConstraints[k], "  ");
        _os << "}\n";
    }

    _os << "BODY_SCALINGS {\n";
    for (int i = 0; i < d.bodyScalings.count(); ++i) {
        const KhScaleDefData::BodyParams_t& b = d.bodyScalings[i];
        bool first = i == 0;
        const TokenKind kind = tokenKind(b.bodyName);
        _noteFault(kind == TokenKind::Unwritable);
        _finite(b.thirdAxis.x); // not written: the reader makes it from the other two
        _finite(b.thirdAxis.y);
        _finite(b.thirdAxis.z);
        _os << "  ";
        if (first) {
            _os.token(b.bodyName, kind, 25);
            _os << " # body name";
        } else {
            _os.token(b.bodyName, kind);
        }
        _os << "\n    ";
        _point(b.firstAxis);
        if (first)
            _os << "    # first axis";
        _os << "\n    ";
        _point(b.secondAxis);
        if (first)
            _os << "    # second axis";
        _os << "\n    ";
        _mapping(b.scalings[0]);
        if (first)
            _os << "                 # scaling vars";
        _os << "\n    ";
        _mapping(b.scalings[1]);
        _os << "\n    ";
        _mapping(b.scalings[2]);
        _os << '\n';
    }
    _os << "}\n";

    for (int i = 0; i < d.positionConstraints.count(); ++i)
        _position(d.positionConstraints[i], "");

    _globals(d.globalConstraints, "");

    _os << "TEMPS {\n";
    for (int i = 0; i < d.temps.count(); ++i) {
        const KhScaleDefData::TempData_t& t = d.temps[i];
        _os << "  " << t.id << ' ';
        _number(t.x);
        _os << ' ';
        _number(t.y);
        _os << ' ';
        _number(t.z);
        _os << ' ';
        // A temp without a body (never one read from a file) has no form.
        const bool named = !t.bodyName.isNull() && !t.relativeBodyName.isNull() &&
                           !t.relativeBodyName.findChar('/');
        const KtStr text = tempBodyText(t);
        const TokenKind kind = named ? tokenKind(text) : TokenKind::Unwritable;
        _noteFault(kind == TokenKind::Unwritable);
        _os.token(text, kind);
        _os << ' ';
        _real(t.weight);
        if (i == 0)
            _os << "                # id  local  body  weight";
        _os << '\n';
    }
    _os << "}\n";
}

} // namespace

bool KhScaleDefTextWritable(const KtStr& text) {
    return tokenKind(text) != TokenKind::Unwritable;
}

const char* KhPoseNameProblem(const KtStr& name) {
    return KtTagValueProblem(name, KtTagValuePlace::LineInBlock);
}

bool KhScaleVarNameWritable(const KtStr& name) {
    return KhScaleDefTextWritable(name) && !readsAsMappingCode(name);
}

bool KhScaleDefData::write(std::ostream& out, const KhProbDefData& probDef) const {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    ScaleDefWriter writer(*this, probDef);
    if (!writer.format() && !writer.checkWritable())
        return false;
    out << kMagic << '\n';
    if (!out) {
        KtReportError("Unable to write data file id.");
        return false;
    }
    out << "v1.00\n"; // the version, 1.0, with two decimals
    if (!out) {
        KtReportError("Unable to write data file version.");
        return false;
    }
    writer.writeTo(out);
    return !KtDefaultMessageList.errorSince(mark) && bool(out);
}

bool KhScaleDefData::writeFile(const char* path, const KhProbDefData& probDef) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Couldn't create \"%s\".", "Unable to write \"%s\"."},
                      [&](std::ostream& os) { return write(os, probDef); });
}
