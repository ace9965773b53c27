// The scale definition file: the writer, which refuses a definition that would not read
// back as it is.
#include <algorithm>
#include <cmath>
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

bool isSpaceChar(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Whether the text passes the block reader unchanged with more of its line after it.
bool blockSafe(const KtStr& text) {
    return !KtTagValueProblem(text, KtTagValuePlace::WithinBlockLine);
}

// The token form of a string that the reader takes back unchanged, wherever it stands on its
// line: a word when it has no white space, does not begin with a double quote, a '#' (a
// comment) or a '}' (a block's end at the start of a line) and does not end with a '{' (a
// nested block) or a backslash (a continued line); else a quoted string when it holds no
// double quote. False when neither reads back.
bool tokenForm(const KtStr& text, std::string* out) {
    if (!blockSafe(text))
        return false;
    std::string s = str(text);
    bool space = std::any_of(s.begin(), s.end(), isSpaceChar);
    bool quote = s.find('"') != std::string::npos;
    if (!s.empty() && !space && s[0] != '"' && s[0] != '#' && s[0] != '}' && s.back() != '{' &&
        s.back() != '\\') {
        *out = s;
        return true;
    }
    if (quote)
        return false;
    *out = "\"" + s + "\"";
    return true;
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

class ScaleDefWriter {
public:
    ScaleDefWriter(const KhScaleDefData& def, const KhProbDefData& probDef, std::ostream& os)
        : _def(def), _os(os), _sysVars(probDef) {
        for (int i = 0; i < def.scalingVars.count(); ++i)
            _firstVarByName.emplace(str(def.scalingVars[i].name), i + 1);
    }

    bool checkWritable() const;
    void writeSections();

private:
    void _real(float v) { _os << double(v); }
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
    void _sysVar(int id);
    void _pad(const std::string& text, size_t width) {
        _os << text;
        if (text.size() < width)
            _os << std::string(width - text.size(), ' ');
    }
    void _limits(const KtDArray<LimitOverride>& list, const char* indent);
    void _guides(const KtDArray<GuideOverride>& list, const char* indent);
    void _globals(const KtDArray<GlobalConst>& list, const char* indent);
    void _position(const PositionConst& c, const char* indent);
    bool _mappingNamable(const Mapping& m) const;
    bool _varNamable(int n) const;

    const KhScaleDefData& _def;
    std::ostream& _os;
    SysVarDescriptions _sysVars;
    std::unordered_map<std::string, int> _firstVarByName;
};

bool ScaleDefWriter::_varNamable(int n) const {
    if (n < 1 || n > _def.scalingVars.count())
        return false;
    const KtStr& name = _def.scalingVars[n - 1].name;
    int value = 0;
    if (KhParseWholeInt(name, &value) && value <= 0)
        return false;
    auto first = _firstVarByName.find(str(name));
    return first != _firstVarByName.end() && first->second == n;
}

bool ScaleDefWriter::_mappingNamable(const Mapping& m) const {
    if (m.code > 0)
        return _varNamable(m.code);
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next())
        if (!_varNamable(static_cast<const KhScaleDefData::MappingTerm*>(c.data())->sysVar))
            return false;
    return true;
}

// Whether every number of the definition is finite: the file has no form for the others.
bool allFinite(const KhScaleDefData& d) {
    bool ok = true;
    auto f = [&ok](float v) { ok = ok && std::isfinite(v); };
    auto sf = [&f](const ScaleFloat& n) {
        f(n.value);
        f(n.offset);
    };
    auto point = [&f](const KtPoint& p) {
        f(p.x);
        f(p.y);
        f(p.z);
    };
    auto mapping = [&sf](const Mapping& m) {
        sf(m.constant);
        for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next())
            sf(static_cast<const KhScaleDefData::MappingTerm*>(c.data())->factor);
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
bool ScaleDefWriter::checkWritable() const {
    if (!allFinite(_def)) {
        KtReportError("A number that is not finite cannot be written.");
        return false;
    }
    std::string form;
    auto name = [&form](const KtStr& text) {
        if (tokenForm(text, &form))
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
        if (t.relativeBodyName.findChar('/') || !name(tempBodyText(t))) {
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
        _os << tokenFormOrEmpty(_def.scalingVars[n - 1].name);
    else
        _os << n;
}

void ScaleDefWriter::_mapping(const Mapping& m) {
    if (m.code > 0) {
        _varName(m.code);
        return;
    }
    _os << m.code;
    if (m.code == 0)
        return;
    _os << ' ';
    _number(m.constant);
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next()) {
        const auto* term = static_cast<const KhScaleDefData::MappingTerm*>(c.data());
        _os << ' ';
        _varName(term->sysVar);
        _os << ' ';
        _number(term->factor);
    }
}

// The description when it names exactly this variable when read back, else the id (which the
// reader takes as it is).
void ScaleDefWriter::_sysVar(int id) {
    auto d = _sysVars.byId.find(id);
    if (d != _sysVars.byId.end() && !d->second.isNull()) {
        std::string text = str(d->second);
        if (_sysVars.uses[view(d->second)] == 1 && text.find('"') == std::string::npos &&
            blockSafe(d->second)) {
            _os << '"' << text << '"';
            return;
        }
    }
    _os << id;
}

void ScaleDefWriter::_limits(const KtDArray<LimitOverride>& list, const char* indent) {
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

void ScaleDefWriter::_guides(const KtDArray<GuideOverride>& list, const char* indent) {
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

void ScaleDefWriter::_globals(const KtDArray<GlobalConst>& list, const char* indent) {
    _os << indent << "GLOBAL_CONSTRAINTS {\n";
    if (list.count() > 0) {
        size_t width = 0;
        for (int i = 0; i < list.count(); ++i)
            width = std::max(width, tokenFormOrEmpty(list[i].bodyName).size());
        _os << indent << "  # ";
        _pad("body", width);
        _os << "    local            global\n";
        for (int i = 0; i < list.count(); ++i) {
            _os << indent << "  ";
            _pad(tokenFormOrEmpty(list[i].bodyName), width);
            _os << ' ';
            _point(list[i].local);
            _os << "  ";
            _point(list[i].global);
            _os << '\n';
        }
    }
    _os << indent << "}\n";
}

void ScaleDefWriter::_position(const PositionConst& c, const char* indent) {
    _os << indent << "POSITION_CONSTRAINT {\n";
    _os << indent << "  BODY: " << str(c.bodyName) << '\n';
    _os << indent << "  PARENT: " << str(c.parentName) << '\n';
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

void ScaleDefWriter::writeSections() {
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
            width = std::max(width, tokenFormOrEmpty(d.scalingVars[i].name).size());
        _os << "  # variable name    lower limit (none)  upper limit (none)\n";
        for (int i = 0; i < d.scalingVars.count(); ++i) {
            const KhScaleDefData::ScaleVar& v = d.scalingVars[i];
            _os << "  ";
            _pad(tokenFormOrEmpty(v.name), width);
            _os << ' ';
            _number(v.lower, KhScaleTokens::kLowerStar);
            _os << ' ';
            _number(v.upper, KhScaleTokens::kUpperStar);
            if (!v.description.isNull()) {
                // Quoted as a rule; a description holding a double quote reads back as a word.
                std::string text = str(v.description);
                if (text.find('"') == std::string::npos)
                    _os << " \"" << text << '"';
                else
                    _os << ' ' << tokenFormOrEmpty(v.description);
            }
            _os << '\n';
        }
    }
    _os << "}\n";

    for (int i = 0; i < d.poses.count(); ++i) {
        const Pose* p = d.poses[i];
        if (!p)
            continue;
        _os << "POSE {\n"
            << "  NAME: " << str(p->name) << '\n';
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
        _os << "  ";
        if (first) {
            _pad(tokenFormOrEmpty(b.bodyName), 25);
            _os << " # body name";
        } else {
            _os << tokenFormOrEmpty(b.bodyName);
        }
        _os << "\n    ";
        _point(b.firstAxis);
        _os << (first ? "    # first axis\n    " : "\n    ");
        _point(b.secondAxis);
        _os << (first ? "    # second axis\n    " : "\n    ");
        _mapping(b.scalings[0]);
        _os << (first ? "                 # scaling vars\n    " : "\n    ");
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
        _os << ' ' << tokenFormOrEmpty(tempBodyText(t)) << ' ';
        _real(t.weight);
        if (i == 0)
            _os << "                # id  local  body  weight";
        _os << '\n';
    }
    _os << "}\n";
}

} // namespace

bool KhScaleDefData::write(std::ostream& out, const KhProbDefData& probDef) const {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    ScaleDefWriter writer(*this, probDef, out);
    if (!writer.checkWritable())
        return false;
    out << kMagic << '\n';
    if (!out) {
        KtReportError("Unable to write data file id.");
        return false;
    }
    std::ios::fmtflags flags = out.flags();
    std::streamsize precision = out.precision();
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(2);
    out << 'v' << 1.0 << '\n';
    if (!out) {
        out.flags(flags);
        out.precision(precision);
        KtReportError("Unable to write data file version.");
        return false;
    }
    // Reals in the default format: six significant digits, as "%g" gives them.
    out.flags(std::ios::dec);
    out.precision(6);
    writer.writeSections();
    out.flags(flags);
    out.precision(precision);
    return !KtDefaultMessageList.errorSince(mark) && bool(out);
}

bool KhScaleDefData::writeFile(const char* path, const KhProbDefData& probDef) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Couldn't create \"%s\".", "Unable to write \"%s\"."},
                      [&](std::ostream& os) { return write(os, probDef); });
}
