#include "specprobe/KhDumpInfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "math/KtCoordSystem.h"
#include "probdata/KhPDDRecords.h"
#include "specprobe/KhInfoData.h"

namespace {

typedef KhScaleDefData::ScaleFloat ScaleFloat;

std::string text(const KtStr& s) {
    return s.isNull() ? std::string() : std::string(s.chars(), s.length());
}

std::string integer(int value) {
    return std::to_string(value);
}

// Appends the value as "%g" gives it: to_chars in the general format with 6 significant
// digits gives the same bytes.
void appendReal(std::string& out, float value) {
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6);
    out.append(buffer, r.ptr);
}

std::string real(float value) {
    std::string out;
    appendReal(out, value);
    return out;
}

// "(x y z)".
void appendVector(std::string& out, const KtPoint& p) {
    out += '(';
    appendReal(out, p.x);
    out += ' ';
    appendReal(out, p.y);
    out += ' ';
    appendReal(out, p.z);
    out += ')';
}

std::string quoted(const KtStr& s) {
    return "\"" + text(s) + "\"";
}

std::string vectorText(const KtPoint& p) {
    std::string out;
    appendVector(out, p);
    return out;
}

// Appends the text ScaleFloat::printOn gives on a stream of default format, built without a
// stream.
void appendScaleNumber(std::string& out, const ScaleFloat& number) {
    if (number.measuredId == 0) {
        appendReal(out, number.value);
        return;
    }
    out += "[m";
    out += std::to_string(number.measuredId);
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
    std::string out;
    appendScaleNumber(out, number);
    return out;
}

// The number forms the expressions are built from, for both mapping kinds.
struct FloatNumbers {
    static bool isZero(float v) { return v == 0; }
    static bool isOne(float v) { return v == 1; }
    static std::string write(float v) { return real(v); }
};

struct ScaleNumbers {
    static bool isZero(const ScaleFloat& v) {
        return v.value == 0 && v.offset == 0 && v.measuredId == 0;
    }
    static bool isOne(const ScaleFloat& v) {
        return v.value == 1 && v.offset == 0 && v.measuredId == 0;
    }
    static std::string write(const ScaleFloat& v) { return scaleNumber(v); }
};

// Appends the mapping's text to `out`; false, with nothing appended, for code 0, which has no
// value.
template <class Numbers, class T>
bool appendExpression(std::string& out, const KhBasicVarMapping<T>& mapping, char prefix) {
    if (mapping.code == 0)
        return false;
    if (mapping.code > 0) {
        out += prefix;
        out += integer(mapping.code);
        return true;
    }
    const size_t start = out.size();
    if (!Numbers::isZero(mapping.constant))
        out += Numbers::write(mapping.constant);
    typedef typename KhBasicVarMapping<T>::Term Term;
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const Term* term = static_cast<const Term*>(c.data());
        if (out.size() != start)
            out += '+';
        if (!Numbers::isOne(term->factor)) {
            out += Numbers::write(term->factor);
            out += '*';
        }
        out += prefix;
        out += integer(term->sysVar);
    }
    return true;
}

template <class Numbers, class T>
KtStr expression(const KhBasicVarMapping<T>& mapping, char prefix) {
    std::string out;
    if (!appendExpression<Numbers>(out, mapping, prefix))
        return KtStr();
    return KtStr(out.c_str());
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
void appendMappedTransforms(std::string& out, const char* key, const KtArray<int>& order,
                            const KtArray<Mapping>& mappings, char prefix) {
    bool any = false;
    std::string value;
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
void appendBaseTransform(std::string& out, const char* key, const KtPoint& translation,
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

// One record line, written when it is complete.
class Line {
public:
    Line(std::ostream& os, const char* record) : _os(os) {
        _text.reserve(256);
        _text += record;
    }
    Line& bare(const std::string& value) {
        _text += ' ';
        _text += value;
        return *this;
    }
    Line& item(const char* key, const std::string& value) {
        _text += ' ';
        _text += key;
        _text += '=';
        _text += value;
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
            _text.resize(start);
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
    std::string _text;

    void _key(const char* key) {
        _text += ' ';
        _text += key;
        _text += '=';
    }
};

// Lookups by key built once per dump, the first record of a key winning, as a linear search
// from the front would find it.
class Index {
public:
    explicit Index(const KhInfoData& data) {
        for (KtDLListReadCursor c(data.limits.limits); !c.atEnd(); c.next()) {
            const KhSysVarLimit* limit = *static_cast<KhSysVarLimit* const*>(c.data());
            if (limit)
                _limits.emplace(limit->id, limit);
        }
        const KhBodyDefData& bd = data.bodyDef;
        for (int i = 0; i < bd.bodies.count(); ++i)
            if (bd.bodies[i] && !bd.bodies[i]->name.isNull())
                _bodies.emplace(view(bd.bodies[i]->name), bd.bodies[i]);
        for (const KtDArray<KhBDMarker*>* kind :
             {&bd.realMarkers, &bd.fixedMarkers, &bd.doubleMarkers, &bd.artificialMarkers})
            for (int i = 0; i < kind->count(); ++i)
                if ((*kind)[i])
                    _markers.emplace((*kind)[i]->id, (*kind)[i]);
    }

    const KhSysVarLimit* limit(int id) const { return find(_limits, id); }
    const KhBDMarker* marker(int id) const { return find(_markers, id); }
    const KhBDBody* body(const KtStr& name) const {
        return name.isNull() ? nullptr : find(_bodies, view(name));
    }

private:
    template <class Map, class Key>
    static typename Map::mapped_type find(const Map& m, const Key& k) {
        auto it = m.find(k);
        return it == m.end() ? nullptr : it->second;
    }

    std::unordered_map<int, const KhSysVarLimit*> _limits;
    // The names stay in the body definition while the index is used.
    std::unordered_map<std::string_view, const KhBDBody*> _bodies;

    static std::string_view view(const KtStr& s) {
        return std::string_view(s.chars(), size_t(s.length()));
    }
    std::unordered_map<int, const KhBDMarker*> _markers;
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

void dumpSysVars(std::ostream& out, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDSysVar*>& vars = data.probDef.sysVars;
    for (int i = 0; i < vars.count(); ++i) {
        const KhPDDSysVar* var = vars[i];
        if (!var)
            continue;
        Line line(out, "sys_var");
        line.bare("v" + integer(var->id));
        if (!var->description.isNull())
            line.item("description", quoted(var->description));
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

void dumpBodies(std::ostream& out, std::ostream& err, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDBodyMap*>& bodies = data.probDef.bodyMaps;
    for (int i = 0; i < bodies.count(); ++i) {
        const KhPDDBodyMap* body = bodies[i];
        if (!body)
            continue;
        Line line(out, "body");
        line.bare(text(body->name));
        if (body->graphicsId != 0)
            line.item("id", integer(body->graphicsId));
        if (!body->parent.isNull() && body->parent != KhReferenceSystemZero)
            line.item("parent", quoted(body->parent));
        if (body->type != 0)
            line.item("type", body->type == 1 ? std::string("twist") : integer(body->type));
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

void dumpMarkers(std::ostream& out, std::ostream& err, const KhInfoData& data, const Index& index) {
    const KtDArray<KhPDDRealMarker*>& reals = data.probDef.realMarkers;
    for (int i = 0; i < reals.count(); ++i) {
        const KhPDDRealMarker* marker = reals[i];
        if (!marker)
            continue;
        Line line(out, "real_marker");
        line.item("id", integer(marker->id));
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
            .item("id", integer(pair->id))
            .item("other_id", integer(pair->secondId))
            .real("weight", pair->weight)
            .end();
        const std::pair<int, const KtStr*> sides[] = {{pair->id, &pair->body},
                                                      {pair->secondId, &pair->secondBody}};
        for (const auto& side : sides) {
            Line line(out, "artificial_marker");
            line.item("id", integer(side.first)).item("body", *side.second);
            if (const KhBDMarker* bd = index.marker(side.first))
                line.vector("local", bd->position());
            line.end();
        }
    }
}

void dumpLimitOverrides(std::ostream& out, const KtDArray<KhScaleDefData::LimitOverride_t>& list,
                        const KtStr* pose) {
    for (int i = 0; i < list.count(); ++i) {
        const KhScaleDefData::LimitOverride_t& o = list[i];
        Line line(out, "scaling_sys_var_limit_override");
        if (pose)
            line.item("pose", *pose);
        line.item("sys_var", "v" + integer(o.sysVarId));
        if (o.lower.constantPart() > -kUnbounded)
            line.scale("lower_limit", o.lower);
        if (o.upper.constantPart() < kUnbounded)
            line.scale("upper_limit", o.upper);
        line.end();
    }
}

void dumpVectorConstraints(std::ostream& out, const KtDArray<KhScaleDefData::GlobalConst_t>& list,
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

void dumpPositionConstraints(std::ostream& out,
                             const KtDArray<KhScaleDefData::PositionConst_t>& list,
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

void dumpScaling(std::ostream& out, const KhScaleDefData& sd) {
    if (sd.isEmpty())
        return;
    for (int k = 0; k < sd.scalingVars.count(); ++k) {
        const KhScaleDefData::ScaleVar& var = sd.scalingVars[k];
        Line line(out, "scaling_var");
        line.bare("s" + integer(k + 1)).item("name", var.name);
        if (!var.description.isNull())
            line.item("description", quoted(var.description));
        if (!isUnboundedLimit(var.lower))
            line.scale("lower_limit", var.lower);
        if (!isUnboundedLimit(var.upper))
            line.scale("upper_limit", var.upper);
        line.end();
    }

    Line(out, "scaling_params")
        .item("scale_real_count", integer(sd.realCount))
        .real("default_real_weight", sd.defaultRealWeight)
        .end();

    for (int i = 0; i < sd.realWeightOverrides.count(); ++i)
        Line(out, "scaling_real_weight_override")
            .item("marker_id", integer(sd.realWeightOverrides[i].markerId))
            .real("weight", sd.realWeightOverrides[i].weight)
            .end();
    for (int i = 0; i < sd.artificialWeightOverrides.count(); ++i) {
        const KhScaleDefData::ArtificialWeightOverride_t& o = sd.artificialWeightOverrides[i];
        Line(out, "scaling_artificial_weight_override")
            .item("marker_id", integer(o.markerId))
            .item("other_marker_id", integer(o.otherMarkerId))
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
        line.item("id", integer(t.id)).item("body", t.bodyName);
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
    dumpSysVars(out, data, index);
    dumpBodies(out, err, data, index);
    dumpMarkers(out, err, data, index);
    dumpScaling(out, data.scaleDef);
}
