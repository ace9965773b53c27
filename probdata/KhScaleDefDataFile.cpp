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

#include "probdata/KhScaleDefEntries.h"
#include "probdata/KhScaleDefIndexes.h"

namespace {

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
