#include "specprobe/KhDumpInfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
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

// As "%g": to_chars in the general format with 6 significant digits gives the same bytes.
std::string real(float value) {
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, double(value),
                                                 std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

std::string quoted(const KtStr& s) {
    return "\"" + text(s) + "\"";
}

std::string vectorText(const KtPoint& p) {
    return "(" + real(p.x) + " " + real(p.y) + " " + real(p.z) + ")";
}

// The text ScaleFloat::printOn gives on a stream of default format, built without a stream.
std::string scaleNumber(const ScaleFloat& number) {
    if (number.measuredId == 0)
        return real(number.value);
    if (number.offset != 0.0f)
        return "[m" + std::to_string(number.measuredId) + " + " + real(number.offset) + "]";
    return "[m" + std::to_string(number.measuredId) + " " + real(number.value) + "]";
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

template <class Numbers, class T>
KtStr expression(const KhBasicVarMapping<T>& mapping, char prefix) {
    if (mapping.code == 0)
        return KtStr();
    std::string out;
    if (mapping.code > 0) {
        out += prefix;
        out += integer(mapping.code);
        return KtStr(out.c_str());
    }
    if (!Numbers::isZero(mapping.constant))
        out += Numbers::write(mapping.constant);
    typedef typename KhBasicVarMapping<T>::Term Term;
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const Term* term = static_cast<const Term*>(c.data());
        if (!out.empty())
            out += '+';
        if (!Numbers::isOne(term->factor)) {
            out += Numbers::write(term->factor);
            out += '*';
        }
        out += prefix;
        out += integer(term->sysVar);
    }
    return KtStr(out.c_str());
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
    Line(std::ostream& os, const char* record) : _os(os), _text(record) {}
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
    Line& item(const char* key, const KtStr& value) { return item(key, text(value)); }
    void end() {
        _text += '\n';
        _os.write(_text.data(), std::streamsize(_text.size()));
    }

private:
    std::ostream& _os;
    std::string _text;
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
                _bodies.emplace(text(bd.bodies[i]->name), bd.bodies[i]);
        for (const KtDArray<KhBDMarker*>* kind :
             {&bd.realMarkers, &bd.fixedMarkers, &bd.doubleMarkers, &bd.artificialMarkers})
            for (int i = 0; i < kind->count(); ++i)
                if ((*kind)[i])
                    _markers.emplace((*kind)[i]->id, (*kind)[i]);
    }

    const KhSysVarLimit* limit(int id) const { return find(_limits, id); }
    const KhBDMarker* marker(int id) const { return find(_markers, id); }
    const KhBDBody* body(const KtStr& name) const {
        return name.isNull() ? nullptr : find(_bodies, text(name));
    }

private:
    template <class Map, class Key>
    static typename Map::mapped_type find(const Map& m, const Key& k) {
        auto it = m.find(k);
        return it == m.end() ? nullptr : it->second;
    }

    std::unordered_map<int, const KhSysVarLimit*> _limits;
    std::unordered_map<std::string, const KhBDBody*> _bodies;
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
                line.item("lower_limit", real(limit->lower));
            if (limit->lowerWeightGiven)
                line.item("lower_limit_weight", real(limit->lowerWeight));
            if (limit->mode == 1 || limit->mode == 3)
                line.item("upper_limit", real(limit->upper));
            if (limit->upperWeightGiven)
                line.item("upper_limit_weight", real(limit->upperWeight));
            if (!(limit->guideWeight == 0)) {
                line.item("guide", real(limit->guideValue));
                line.item("guide_weight", real(limit->guideWeight));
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
            KtDArray<ValueSpec> base;
            KtMatrix3 rotation;
            bdBody->base.getRotation(rotation);
            KhDumpBaseTransform(base, bdBody->base.translation(), rotation);
            if (base.count() > 0)
                line.item("base_transform", KhDumpTransformList(base));
            if (body->type == 1) {
                line.item("twist_length", real(bdBody->typeOneLength));
                line.item("twist_direction", vectorText(bdBody->twistDirection()));
            }
        }
        KtDArray<ValueSpec> transforms;
        KhDumpMappedTransforms(transforms, body->transformOrder, body->mappings, 'v');
        if (transforms.count() > 0)
            line.item("transforms", KhDumpTransformList(transforms));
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
        line.item("weight", real(marker->weight));
        if (const KhBDMarker* bd = index.marker(marker->id))
            line.item("local", vectorText(bd->position()));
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
            .item("weight", real(pair->weight))
            .end();
        const std::pair<int, const KtStr*> sides[] = {{pair->id, &pair->body},
                                                      {pair->secondId, &pair->secondBody}};
        for (const auto& side : sides) {
            Line line(out, "artificial_marker");
            line.item("id", integer(side.first)).item("body", *side.second);
            if (const KhBDMarker* bd = index.marker(side.first))
                line.item("local", vectorText(bd->position()));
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
            line.item("lower_limit", scaleNumber(o.lower));
        if (o.upper.constantPart() < kUnbounded)
            line.item("upper_limit", scaleNumber(o.upper));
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
            .item("local_direction", vectorText(divided(c.local, localLength)))
            .item("global_direction", vectorText(divided(c.global, globalLength)))
            .item("weight", real(localLength * globalLength))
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
        line.item("weight", real(c.weight));
        const KtPoint& p = c.localPosition;
        if (!(p.x == 0 && p.y == 0 && p.z == 0))
            line.item("local", vectorText(p));
        KtDArray<ValueSpec> base;
        KhDumpBaseTransform(base, c.baseTranslation, c.baseRotation);
        if (base.count() > 0)
            line.item("base_transform", KhDumpTransformList(base));
        KtDArray<ValueSpec> transforms;
        KhDumpMappedTransforms(transforms, c.transformOrder, c.mappings, 's');
        if (transforms.count() > 0)
            line.item("transforms", KhDumpTransformList(transforms));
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
            line.item("lower_limit", scaleNumber(var.lower));
        if (!isUnboundedLimit(var.upper))
            line.item("upper_limit", scaleNumber(var.upper));
        line.end();
    }

    Line(out, "scaling_params")
        .item("scale_real_count", integer(sd.realCount))
        .item("default_real_weight", real(sd.defaultRealWeight))
        .end();

    for (int i = 0; i < sd.realWeightOverrides.count(); ++i)
        Line(out, "scaling_real_weight_override")
            .item("marker_id", integer(sd.realWeightOverrides[i].markerId))
            .item("weight", real(sd.realWeightOverrides[i].weight))
            .end();
    for (int i = 0; i < sd.artificialWeightOverrides.count(); ++i) {
        const KhScaleDefData::ArtificialWeightOverride_t& o = sd.artificialWeightOverrides[i];
        Line(out, "scaling_artificial_weight_override")
            .item("marker_id", integer(o.markerId))
            .item("other_marker_id", integer(o.otherMarkerId))
            .item("weight", real(o.weight))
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
            line.item("direction", vectorText(*axes[axis]));
            KtStr value = KhDumpExpression(b.scalings[axis], 's');
            if (!value.isNull())
                line.item("value", value);
            line.end();
        }
    }

    for (int i = 0; i < sd.temps.count(); ++i) {
        const KhScaleDefData::TempData_t& t = sd.temps[i];
        Line line(out, "temp_marker");
        line.item("id", integer(t.id)).item("body", t.bodyName);
        if (!t.relativeBodyName.isNull() && t.relativeBodyName != t.bodyName)
            line.item("relative_body", t.relativeBodyName);
        line.item("weight", real(t.weight))
            .item("local",
                  "(" + scaleNumber(t.x) + " " + scaleNumber(t.y) + " " + scaleNumber(t.z) + ")")
            .end();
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
    static const char* const names[] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    if (id >= 1 && id <= 6)
        return KtStr(names[id - 1]);
    std::cerr << "invalid transform_id " << id << "\n";
    return KtStr("unknown");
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
